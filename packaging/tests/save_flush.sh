#!/usr/bin/env bash
# A new note whose final flush fails, on a private X server, with the program
# run under strace: every fdatasync of the notes file fails with EIO. The
# program must say that the note was not saved, and then the file must be
# byte for byte what it was: neither half a note nor the note it said it had
# not saved.
#
#   save_flush.sh <jotterly>
set -euo pipefail

jotterly="$1"
source "$(dirname "${BASH_SOURCE[0]}")/probe_session.sh"
need_strace

notes="$work/Errands.jtf"
write_note "$notes" 1 2026-12-01 "Alpha" "the first note"
cp "$notes" "$work/before.jtf"

# -P: only the calls on the notes file (the settings and the drafts are
# flushed with fdatasync too).
start_traced -P "$notes" -e trace=fdatasync -e inject=fdatasync:error=EIO -- "$jotterly" "$notes"
program=$last_pid
window=$(wait_for_window Jotterly 15) || fail "the main window did not appear"
read_layout "$window"

# New Note puts the focus in the title with its placeholder selected; the
# text's placeholder is selected when the text box is first entered.
edit_menu "$window" 1
xdotool type --delay 10 'Never saved'
click_at "$window" "$content_x" "$content_y"
xdotool type --delay 10 'A note the disk did not take'
click_at "$window" "$save_x" "$save_y"
expect_message "$window" "the save" "Could not save the note to $notes: Input/output error."
grep -q 'fdatasync(.*EIO.*INJECTED' "$work/strace.log" || fail "no fdatasync was made to fail"
if ! cmp "$work/before.jtf" "$notes"; then
  fail "the notes file changed though the note was not saved; it holds: $(all_titles "$notes")"
fi

focus_window "$window"
xdotool key ctrl+q
wait_for_end "$program" 10 || fail "Jotterly did not end after Ctrl+Q"
cmp "$work/before.jtf" "$notes" || fail "the notes file changed when the program ended"
echo "The note that was not saved is not in the file"
