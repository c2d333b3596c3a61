#!/usr/bin/env bash
# The window keeps answering while a change waits, on a private X server
# with its accessibility bus: a delete that waits for the lock another
# program holds on the notes file, and a save whose flush the disk is slow
# to finish (strace holds every fdatasync of the notes file for three
# seconds). Meanwhile the window must answer a screen reader's question
# within 100 ms; the change must then land as usual.
#
#   window_answers.sh <jotterly>
set -euo pipefail

jotterly="$1"
source "$(dirname "${BASH_SOURCE[0]}")/probe_session.sh"
need_strace
command -v flock >/dev/null || skip "flock is not installed (Debian package util-linux)"

readonly ANSWER_WITHIN_MS=100

notes="$work/Errands.jtf"
write_note "$notes" 1 2026-12-01 "Alpha" "the first note"
write_note "$notes" 2 2026-12-02 "Bravo" "the second note"
write_note "$notes" 3 2026-12-03 "Charlie" "the third note"

# Prints how long, in milliseconds, the main window $1 (program and path on
# the bus) takes to tell its name, the best of three askings: the time of
# starting gdbus is in each.
answer_ms() {
  local best="" tries start end ms name
  for tries in 1 2 3; do
    start=$(date +%s%N)
    name=$(accessible_name "$1" "$2")
    end=$(date +%s%N)
    [ "$name" = Jotterly ] || fail "the window answered '$name' for its name"
    ms=$(((end - start) / 1000000))
    if [ -z "$best" ] || ((ms < best)); then best=$ms; fi
  done
  echo "$best"
}

# Waits up to $3 seconds for the notes file to hold $2 records; $1 says
# what for.
wait_for_records() {
  local tries
  for tries in $(seq $(($3 * 10))); do
    [ "$(record_count "$notes")" -eq "$2" ] && return 0
    sleep 0.1
  done
  fail "$1: the notes file holds $(record_count "$notes") records, not $2"
}

# Confirms the Delete question with Yes (No is its default).
confirm_delete() {
  local question
  question=$(wait_for_window "Confirm Delete" 10) || fail "no Delete question"
  focus_window "$question"
  xdotool key alt+y
  wait_for_no_window "Confirm Delete" 10 || fail "the Delete question stayed after Yes"
}

quit() {
  focus_window "$1"
  xdotool key ctrl+q
  wait_for_end "$2" 15 || fail "Jotterly did not end after Ctrl+Q"
}

# Another program holds the notes file's lock for four seconds; the delete
# waits for it (a change gives up after five).
start_program "$jotterly" "$notes"
program=$last_pid
window=$(wait_for_window Jotterly 15) || fail "the main window did not appear"
read_layout "$window"
frame=$(accessible_windows frame Jotterly | head -n1)
[ -n "$frame" ] || fail "the main window is not on the accessibility bus"
echo "answered in $(answer_ms $frame) ms with nothing under way"

# The note is chosen first: a note chosen while another program holds the
# lock is read once it lets go, the window's commands off meanwhile.
focus_window "$window"
click_at "$window" "$first_entry_x" "$first_entry_y"
flock "$notes" -c "touch '$work/locked'; sleep 4" &
started_pids+=("$!")
for tries in $(seq 50); do
  [ -e "$work/locked" ] && break
  sleep 0.1
done
[ -e "$work/locked" ] || fail "the other program did not take the lock"
edit_menu "$window" 3
confirm_delete
sleep 0.5
waiting=$(answer_ms $frame)
echo "answered in $waiting ms while the delete waited for another program's lock"
((waiting < ANSWER_WITHIN_MS)) || fail "the window took $waiting ms to answer while the delete waited for the lock"
[ "$(record_count "$notes")" -eq 3 ] || fail "the delete did not wait for the lock"
wait_for_records "the delete after the lock was let go" 2 15
quit "$window" "$program"

# The disk is slow to finish the flush of a new note.
start_traced -P "$notes" -e trace=fdatasync -e inject=fdatasync:delay_enter=3000000 -- "$jotterly" "$notes"
program=$last_pid
window=$(wait_for_window Jotterly 20) || fail "the main window did not appear under strace"
read_layout "$window"
frame=$(accessible_windows frame Jotterly | head -n1)
[ -n "$frame" ] || fail "the main window is not on the accessibility bus under strace"
edit_menu "$window" 1
xdotool type --delay 10 'Slow disk'
click_at "$window" "$save_x" "$save_y"
# The note is written at once; its flush then takes three seconds, and the
# title shows the stored note's piece prefix only once the save is done.
sleep 1
waiting=$(answer_ms $frame)
echo "answered in $waiting ms while the disk was slow to flush the new note"
((waiting < ANSWER_WITHIN_MS)) || fail "the window took $waiting ms to answer while the disk was slow"
[ "$(box_text Jotterly Title)" = "Slow disk" ] || fail "the save did not wait for the slow flush"
for tries in $(seq 100); do
  [ "$(box_text Jotterly Title)" = "[1] Slow disk" ] && break
  sleep 0.1
done
[ "$(box_text Jotterly Title)" = "[1] Slow disk" ] || fail "the saved note is not on show after the slow flush"
expect_titles "$notes" "after the save on a slow disk" Bravo Charlie "[1] Slow disk"
grep -q 'fdatasync(.*DELAYED' "$work/strace.log" || fail "no flush of the notes file was held up"
quit "$window" "$program"
echo "The window answered while its changes waited"
