#!/usr/bin/env bash
# Two windows typing into one notes file, each a process of its own, on a
# private X server: each types a new note and is closed by Ctrl+Q. (Each has
# a runtime folder of its own, as two sessions of the same user have, so
# that the second does not hand the file to the first's window.) Started
# again on the file, the program tells of both typings; Edit > Restore
# Unsaved Note lists them, the newest first, and each, restored and saved,
# is in the file.
#
#   two_windows_typing.sh <jotterly>
set -euo pipefail

jotterly="$1"
source "$(dirname "${BASH_SOURCE[0]}")/probe_session.sh"

notes="$work/Errands.jtf"
write_note "$notes" 1 2026-12-01 "Alpha" "the first note"
cp "$notes" "$work/before.jtf"

# Starts the program with runtime folder $1; sets `last_pid`.
start_in_session() {
  mkdir -p -m 0700 "$1"
  XDG_RUNTIME_DIR="$1" start_program "$jotterly" "$notes"
}

# New Note in window $1, titled $2, text $3.
type_new_note() {
  edit_menu "$1" 1
  xdotool type --delay 10 "$2"
  click_at "$1" "$content_x" "$content_y"
  xdotool type --delay 10 "$3"
}

# Waits for the notes file to hold $1 records.
wait_for_records() {
  local records="$1" tries
  for tries in $(seq 50); do
    [ "$(stat -c %s "$notes")" -ge $((records * RECORD_SIZE)) ] && return 0
    sleep 0.1
  done
  return 1
}

# Ctrl+Q in window $1 of process $2, which must then end cleanly.
quit_window() {
  local status=0
  focus_window "$1"
  xdotool key ctrl+q
  wait_for_exit "$2" 10 || status=$?
  [ "$status" -eq 0 ] || fail "Jotterly did not end cleanly after Ctrl+Q (status $status)"
}

start_in_session "$work/runtime-a"
first=$last_pid
first_window=$(wait_for_window Jotterly 15) || fail "the first window did not appear"
read_layout "$first_window"
type_new_note "$first_window" "Typed in A" "the first window's typing"

start_in_session "$work/runtime-b"
second=$last_pid
# The other window titled Jotterly.
second_window=$(wait_for_message "$first_window" 15) || fail "the second window did not appear"
type_new_note "$second_window" "Typed in B" "the second window's typing"

quit_window "$second_window" "$second"
sleep 0.1
quit_window "$first_window" "$first"
[ "$(kept_drafts)" -eq 2 ] || fail "$(kept_drafts) drafts were kept, not one for each window"
cmp "$work/before.jtf" "$notes" || fail "the notes file changed without a save"

start_program "$jotterly" "$notes"
program=$last_pid
window=$(wait_for_window Jotterly 15) || fail "the main window did not appear after the restart"
status=$(status_text Jotterly) || fail "the status bar could not be read"
grep -qF "2 unsaved notes were kept" <<<"$status" || fail "the status bar does not tell of both typings: $status"

edit_menu "$window" 4
chooser=$(wait_for_window "Restore Unsaved Note" 10) || fail "Restore Unsaved Note offered no list"
offered=""
for tries in $(seq 25); do
  offered=$(while read -r dialog; do
    [ -n "$dialog" ] && accessible_texts $dialog
  done < <(accessible_windows dialog "Restore Unsaved Note") | grep '^list item: ' || true)
  [ "$(wc -l <<<"$offered")" -eq 2 ] && break
  sleep 0.2
done
[ "$(wc -l <<<"$offered")" -eq 2 ] || fail "the list does not offer two typings: $offered"
head -n1 <<<"$offered" | grep -qF "Typed in A: the first window's typing" ||
  fail "the newest typing (the window closed last) is not first: $offered"
tail -n1 <<<"$offered" | grep -qF "Typed in B: the second window's typing" ||
  fail "the other window's typing is not offered: $offered"
echo "Offered: $(tr '\n' '|' <<<"$offered")"

# Return takes the first; the one left then comes back at once.
focus_window "$chooser"
xdotool key Return
wait_for_no_window "Restore Unsaved Note" 10 || fail "the list stayed after Return"
click_at "$window" "$save_x" "$save_y"
wait_for_records 2 || fail "the first restored typing was not saved"
edit_menu "$window" 4
click_at "$window" "$save_x" "$save_y"
wait_for_records 3 || fail "the second restored typing was not saved"
expect_titles "$notes" "both typings, restored and saved" Alpha "[1] Typed in A" "[1] Typed in B"
[ "$(record_content "$notes" 3)" = "the second window's typing" ] ||
  fail "the second typing's text is '$(record_content "$notes" 3)'"

quit_window "$window" "$program"
[ "$(kept_drafts)" -eq 0 ] || fail "$(kept_drafts) drafts are left of typings that were saved"
echo "Both windows' typings came back and were saved"
