#!/usr/bin/env bash
# Typing that was never saved survives the end of the program, on a private
# X server: a new note is typed, and the program is ended either by SIGKILL
# once the typing has rested ("kill", as a crash or a power cut ends it) or
# by SIGTERM at once ("term", as a session's logout ends it). Started again
# on the same file, the status bar tells of the unsaved note, and Edit >
# Restore Unsaved Note brings the typing back: saved, it is in the file.
#
#   unsaved_typing.sh <jotterly> kill|term
set -euo pipefail

jotterly="$1"
ending="$2"
source "$(dirname "${BASH_SOURCE[0]}")/probe_session.sh"

notes="$work/Errands.jtf"
write_note "$notes" 1 2026-12-01 "Alpha" "the first note"
cp "$notes" "$work/before.jtf"

start_program "$jotterly" "$notes"
program=$last_pid
window=$(wait_for_window Jotterly 15) || fail "the main window did not appear"
read_layout "$window"
edit_menu "$window" 1
xdotool type --delay 10 'Kept title'
click_at "$window" "$content_x" "$content_y"
xdotool type --delay 10 'Typed before the end'

case "$ending" in
  kill)
    # The typing is kept a moment after it rests.
    sleep 3
    [ "$(kept_drafts)" -gt 0 ] || fail "the typing was not kept after it rested"
    kill -KILL "$program"
    { wait_for_exit "$program" 10 || true; } 2>/dev/null
    ;;
  term)
    # Long enough for the keys to arrive, too short for the typing to rest.
    sleep 0.5
    [ "$(kept_drafts)" -eq 0 ] || fail "the typing was kept before SIGTERM; the test cannot tell what SIGTERM did"
    kill -TERM "$program"
    status=0
    wait_for_exit "$program" 10 || status=$?
    [ "$status" -ne 124 ] || fail "Jotterly did not end on SIGTERM"
    [ "$status" -eq 0 ] || fail "Jotterly did not end cleanly on SIGTERM (status $status)"
    [ "$(kept_drafts)" -gt 0 ] || fail "the typing was not kept on SIGTERM"
    ;;
  *) fail "unknown ending '$ending' (kill or term)" ;;
esac
cmp "$work/before.jtf" "$notes" || fail "the notes file changed without a save"

start_program "$jotterly" "$notes"
program=$last_pid
window=$(wait_for_window Jotterly 15) || fail "the main window did not appear after the restart"
status=$(status_text Jotterly) || fail "the status bar could not be read"
grep -qF "An unsaved note from" <<<"$status" || fail "the status bar does not tell of the unsaved note: $status"
grep -qF "Edit > Restore Unsaved Note" <<<"$status" || fail "the status bar does not say how to restore it: $status"
edit_menu "$window" 4
click_at "$window" "$save_x" "$save_y"
for tries in $(seq 50); do
  [ "$(stat -c %s "$notes")" -ge $((2 * RECORD_SIZE)) ] && break
  sleep 0.1
done
expect_titles "$notes" "the restored note, saved" Alpha "[1] Kept title"
content=$(record_content "$notes" 2)
[ "$content" = "Typed before the end" ] || fail "the restored note's text is '$content'"

focus_window "$window"
xdotool key ctrl+q
status=0
wait_for_exit "$program" 10 || status=$?
[ "$status" -eq 0 ] || fail "Jotterly did not end cleanly after Ctrl+Q (status $status)"
echo "The typing ended by $ending came back and was saved"
