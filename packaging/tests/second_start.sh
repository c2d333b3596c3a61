#!/usr/bin/env bash
# One window for each notes file, on a private X server: a second start on a
# file that a window shows brings that window to the front instead of
# opening another (also through a link to the file); --new-note starts a new
# note in it, or in a window it opens; a window killed without removing its
# socket does not stop the next one.
#
#   second_start.sh <jotterly>
set -euo pipefail

jotterly="$1"
source "$(dirname "${BASH_SOURCE[0]}")/probe_session.sh"

# The shown main window of process $1, waiting up to 15 seconds.
window_of() {
  local pid="$1" tries id
  for tries in $(seq 150); do
    id=$(xdotool search --all --onlyvisible --pid "$pid" --name '^Jotterly$' 2>/dev/null | head -n1 || true)
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

shown_windows() { xdotool search --onlyvisible --name '^Jotterly$' 2>/dev/null | wc -l; }

# Runs a later start in the foreground; it must be done within 5 seconds.
later_start() {
  local status=0
  timeout 5 "$jotterly" "$@" >"$work/later.out" 2>"$work/later.err" || status=$?
  echo "$status"
}

# Waits up to 5 seconds for window $1 to have the keyboard.
wait_for_focus() {
  local tries
  for tries in $(seq 50); do
    [ "$(xdotool getwindowfocus)" = "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

cd "$work"
printf 'first note\n' | "$jotterly" add a.jtf >/dev/null 2>&1
printf 'other note\n' | "$jotterly" add b.jtf >/dev/null 2>&1
ln -s a.jtf link.jtf

start_program "$jotterly" "$work/a.jtf"
a_pid=$last_pid
a=$(window_of "$a_pid") || fail "the window of a.jtf did not appear"
start_program "$jotterly" "$work/b.jtf"
b_pid=$last_pid
b=$(window_of "$b_pid") || fail "the window of b.jtf did not appear"
[ "$(shown_windows)" -eq 2 ] || fail "$(shown_windows) windows for two files"

for named in a.jtf link.jtf "$work/a.jtf"; do
  focus_window "$b"
  status=$(later_start "$named")
  [ "$status" -eq 0 ] || fail "the later start on $named ended with $status: $(cat "$work/later.err")"
  [ "$(shown_windows)" -eq 2 ] || fail "the later start on $named opened another window"
  wait_for_focus "$a" || fail "the window of a.jtf did not come to the front for $named"
  echo "ok: a later start on $named brings its window to the front"
done

# A new note while the window waits for an answer: the question comes
# first, and nothing else changes.
focus_window "$a"
xdotool key --delay 80 ctrl+shift+Delete
question=$(wait_for_window "Confirm Delete" 10) || fail "Delete Note did not ask"
focus_window "$b"
status=$(later_start --new-note a.jtf)
[ "$status" -eq 1 ] || fail "--new-note while a dialog waits ended with $status"
grep -q "waits for an answer in a dialog" "$work/later.err" || fail "--new-note did not say why: $(cat "$work/later.err")"
wait_for_focus "$question" || fail "the question did not come to the front"
xdotool key Escape
wait_for_no_window_id "$question" 10 || fail "the question stayed"
echo "ok: --new-note while a question waits brings the question to the front"

focus_window "$b"
xdotool key ctrl+q
wait_for_exit "$b_pid" 10 || fail "the window of b.jtf did not end"
status=$(later_start --new-note link.jtf)
[ "$status" -eq 0 ] || fail "--new-note ended with $status: $(cat "$work/later.err")"
title=$(box_text Jotterly Title) || fail "the title box could not be read"
[ "$title" = "Title comes Here" ] || fail "--new-note left the title as '$title'"
[ "$(shown_windows)" -eq 1 ] || fail "--new-note opened another window"
echo "ok: --new-note starts a new note in the running window"

# Killed, the window leaves its socket; the next start opens a window all
# the same, and answers for the file from then on.
kill -KILL "$a_pid"
wait "$a_pid" 2>/dev/null || true
ls "$XDG_RUNTIME_DIR"/jotterly-* >/dev/null 2>&1 || fail "no socket was left to take over"
start_program "$jotterly" "$work/a.jtf"
c_pid=$last_pid
c=$(window_of "$c_pid") || fail "no window opened after the last one was killed"
status=$(later_start a.jtf)
[ "$status" -eq 0 ] || fail "the later start after the takeover ended with $status"
[ "$(shown_windows)" -eq 1 ] || fail "the later start after the takeover opened another window"
echo "ok: a dead window's socket is taken over"

# --new-note with no window for the file opens one, on a new note.
focus_window "$c"
xdotool key ctrl+q
wait_for_exit "$c_pid" 10 || fail "the window did not end"
start_program "$jotterly" --new-note "$work/fresh.jtf"
d_pid=$last_pid
window_of "$d_pid" >/dev/null || fail "--new-note opened no window"
for tries in $(seq 50); do
  title=$(box_text Jotterly Title || true)
  [ "$title" = "Title comes Here" ] && break
  sleep 0.1
done
[ "$title" = "Title comes Here" ] || fail "the window --new-note opened shows '$title'"
echo "ok: --new-note opens the file's window on a new note"

# Without a file, as the desktop entry's action runs it: the file used last.
d=$(window_of "$d_pid")
focus_window "$d"
xdotool key Escape
for tries in $(seq 50); do
  [ "$(box_text Jotterly Title || true)" != "Title comes Here" ] && break
  sleep 0.1
done
status=$(later_start --new-note)
[ "$status" -eq 0 ] || fail "--new-note without a file ended with $status: $(cat "$work/later.err")"
[ "$(shown_windows)" -eq 1 ] || fail "--new-note without a file opened another window"
[ "$(box_text Jotterly Title)" = "Title comes Here" ] || fail "--new-note without a file started no new note"
echo "ok: --new-note without a file starts the note in the file used last"
