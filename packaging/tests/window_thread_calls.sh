#!/usr/bin/env bash
# The window's thread never waits for a flush or a rename, on a private X
# server with the program run under strace: opening a notes file, keeping a
# draft, Save, Update, Delete, Save File As and Make HTML each flush and
# rename on the disk queue's thread only; strace logs the calls of every
# thread, so the test sees that they ran, and where.
#
# One writer is left out: Qt's file dialog, which keeps its own state (its
# history and last folder, in QtProject.conf in the config folder, where the
# program itself writes nothing) with a flush and a rename when the dialog
# goes; the window keeps its one dialog, so that comes once, as it ends. And the socket that makes a second start on the same
# file raise this window: Qt's local server makes it in a fresh folder of
# the runtime folder (on a desktop a file system in memory) and renames it into place
# once, at start, with nothing to flush.
#
#   window_thread_calls.sh <jotterly>
set -euo pipefail

jotterly="$1"
source "$(dirname "${BASH_SOURCE[0]}")/probe_session.sh"
need_strace

readonly CALLS=fsync,fdatasync,sync_file_range,rename,renameat,renameat2

notes="$work/Errands.jtf"
write_note "$notes" 1 2026-12-01 "Alpha" "the first note"
write_note "$notes" 2 2026-12-02 "Bravo" "the second note"

# Waits up to 10 seconds for the box named $1 to show $2.
wait_for_box() {
  local tries
  for tries in $(seq 100); do
    [ "$(box_text Jotterly "$1")" = "$2" ] && return 0
    sleep 0.1
  done
  fail "the box '$1' shows '$(box_text Jotterly "$1")', not '$2'"
}

# Answers the save dialog that comes next with the path $1.
save_as() {
  local dialog
  dialog=$(wait_for_window "Save As" 10) || fail "no save dialog for $1"
  focus_window "$dialog"
  xdotool type --delay 5 "$1"
  xdotool key Return
  wait_for_no_window "Save As" 10 || fail "the save dialog stayed after $1"
}

# Stopped only at the calls looked for (seccomp), so the rest runs at full
# speed: on a busy machine a trace of every call slowed the dialogs past the
# waits.
start_traced --seccomp-bpf -y -e trace="$CALLS" -- "$jotterly" "$notes"
program=$last_pid
window=$(wait_for_window Jotterly 20) || fail "the main window did not appear"
read_layout "$window"
wait_for_box Title Bravo

# A new note, kept as a draft while the typing rests, then saved.
edit_menu "$window" 1
xdotool type --delay 10 'Gamma'
click_at "$window" "$content_x" "$content_y"
xdotool type --delay 10 'typed, kept, saved'
sleep 3
[ -n "$(find "$XDG_STATE_HOME/jotterly/drafts" -type f 2>/dev/null)" ] || fail "the typing was not kept as a draft"
click_at "$window" "$save_x" "$save_y"
wait_for_box Title "[1] Gamma"

# The first note changed, then deleted.
focus_window "$window"
click_at "$window" "$first_entry_x" "$first_entry_y"
wait_for_box Title Alpha
edit_menu "$window" 2
click_at "$window" "$content_x" "$content_y"
xdotool key ctrl+End
xdotool type --delay 10 ', changed'
click_object Jotterly "push button" Update || fail "no Update button"
wait_for_box Title "[1] Gamma"
[ "$(record_content "$notes" 1)" = "the first note, changed" ] || fail "the update did not land"
focus_window "$window"
click_at "$window" "$first_entry_x" "$first_entry_y"
wait_for_box Title Alpha
edit_menu "$window" 3
question=$(wait_for_window "Confirm Delete" 10) || fail "no Delete question"
focus_window "$question"
xdotool key alt+y
wait_for_no_window "Confirm Delete" 10 || fail "the Delete question stayed after Yes"
for tries in $(seq 100); do
  [ "$(record_count "$notes")" -eq 2 ] && break
  sleep 0.1
done
expect_titles "$notes" "after the delete" Bravo "[1] Gamma"

# Save File As, then the shown note as a web page.
focus_window "$window"
xdotool key ctrl+s
save_as "$work/Copy.jtf"
expect_message "$window" "Save File As" "Copied"
cmp "$notes" "$work/Copy.jtf" || fail "the copy differs from the notes file"
focus_window "$window"
xdotool key --delay 80 alt+o Return
expect_message "$window" "the page's text" "typed, kept, saved"
save_as "$work/Gamma.htm"
for tries in $(seq 50); do
  [ -s "$work/Gamma.htm" ] && break
  sleep 0.1
done
grep -q "typed, kept, saved" "$work/Gamma.htm" || fail "the web page was not written"

focus_window "$window"
xdotool key ctrl+q
wait_for_end "$program" 15 || fail "Jotterly did not end after Ctrl+Q"

# strace -f starts each line with the thread's id; the window's thread is
# the process's first, whose id is the process's.
on_window=$(grep -E "^$program +($(tr , '|' <<<"$CALLS"))\(" "$work/strace.log" | grep -vF "<$XDG_CONFIG_HOME/" | grep -vF "\"$XDG_CONFIG_HOME/" |
  grep -vE "rename\(\"$XDG_RUNTIME_DIR/[^\"]*/s\", \"$XDG_RUNTIME_DIR/jotterly-" || true)
elsewhere=$(grep -E "^[0-9]+ +($(tr , '|' <<<"$CALLS"))\(" "$work/strace.log" | grep -vE "^$program " || true)
[ -z "$on_window" ] || fail "the window's thread flushed or renamed: $on_window"
[ -n "$elsewhere" ] || fail "no thread flushed or renamed anything: the test saw none of the work"
echo "flushes and renames on other threads: $(wc -l <<<"$elsewhere")"
echo "The window's thread made no flush and no rename"
