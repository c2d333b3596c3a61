#!/usr/bin/env bash
# A delete whose last step fails, on a private X server, with the program run
# under strace: every fsync fails with EIO. The program flushes note files
# with fdatasync and uses fsync only for the folder, after the new file has
# been renamed into place, so the delete has happened and only its safety on
# disk is unknown. It must say so as a deletion with a warning, and a second
# delete must take exactly the note then on show.
#
#   folder_flush.sh <jotterly>
set -euo pipefail

jotterly="$1"
source "$(dirname "${BASH_SOURCE[0]}")/probe_session.sh"
need_strace

notes="$work/Errands.jtf"
write_note "$notes" 1 2026-12-01 "Alpha" "the first note"
write_note "$notes" 2 2026-12-02 "Bravo" "the second note"
write_note "$notes" 3 2026-12-03 "Charlie" "the third note"

start_traced -e trace=fsync -e inject=fsync:error=EIO -- "$jotterly" "$notes"
program=$last_pid
window=$(wait_for_window Jotterly 15) || fail "the main window did not appear"
read_layout "$window"

# Confirms the Delete question with Yes (No is its default).
confirm_delete() {
  local question text
  question=$(wait_for_window "Confirm Delete" 10) || fail "$1: no Delete question"
  text=$(message_texts "Confirm Delete" 10) || fail "$1: the question's text could not be read"
  grep -qx "label: Delete Note?" <<<"$text" || fail "$1: the question is not 'Delete Note?': $text"
  focus_window "$question"
  xdotool key alt+y
  wait_for_no_window "Confirm Delete" 10 || fail "$1: the question stayed after Yes"
  wait_for_no_message "Confirm Delete" 10 || fail "$1: the question stayed after Yes"
}

# The middle note: the first entry, then the one below it; deleted by the
# Edit menu.
focus_window "$window"
click_at "$window" "$first_entry_x" "$first_entry_y"
xdotool key Down
[ "$(box_text Jotterly Title)" = Bravo ] || fail "the second note is not on show: $(box_text Jotterly Title)"
edit_menu "$window" 3
confirm_delete "the first delete"
unconfirmed="Could not confirm that the change is safely on disk for $notes: Input/output error."
expect_message "$window" "the first delete" "The note was deleted. $unconfirmed"
expect_titles "$notes" "after the first delete" Alpha Charlie
grep -q 'fsync(.*EIO.*INJECTED' "$work/strace.log" || fail "no fsync was made to fail"

# Deleted again at once by the toolbar's Remove, on the note the program now
# selects and shows: that note goes, the other stays. (The window is set
# right after the message; a moment is allowed for it.)
for tries in $(seq 20); do
  shown=$(box_text Jotterly Title)
  [ "$shown" = Bravo ] || break
  sleep 0.1
done
case "$shown" in
  Alpha) kept=Charlie ;;
  Charlie) kept=Alpha ;;
  *) fail "after the first delete the note on show is '$shown', which the file does not hold" ;;
esac
echo "on show after the first delete: $shown"
click_object Jotterly "push button" Remove || fail "no Remove button on the toolbar"
confirm_delete "the second delete"
expect_message "$window" "the second delete" "The note was deleted. $unconfirmed"
expect_titles "$notes" "after the second delete of '$shown'" "$kept"

focus_window "$window"
xdotool key ctrl+q
wait_for_end "$program" 10 || fail "Jotterly did not end after Ctrl+Q"
echo "Both deletes took the note on show and said the folder's flush failed"
