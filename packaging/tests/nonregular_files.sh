#!/usr/bin/env bash
# The program started on something that opens like a file but is no notes
# file, on a private X server: a named pipe (opening it for reading would
# wait for a writer without end), a link to one, and /dev/zero (which reads
# without end). It must not freeze: a message naming the file comes first,
# then the open dialog asks as usual.
#
#   nonregular_files.sh <jotterly>
set -euo pipefail

jotterly="$1"
source "$(dirname "${BASH_SOURCE[0]}")/probe_session.sh"

# A message naming $2 first, then the open dialog, then the main window,
# which quits cleanly.
refuses() {
  local description="$1" named="$2" program window text status=0
  shift 2
  start_program "$@"
  program=$last_pid
  window=$(wait_for_window Jotterly 10) || fail "$description: no message appeared (frozen?)"
  if xdotool search --onlyvisible --name '^Open$' >/dev/null 2>&1; then
    fail "$description: the open dialog came before the message"
  fi
  text=$(message_texts Jotterly 10) || fail "$description: the message's text could not be read"
  grep -qF -- "$named" <<<"$text" || fail "$description: the message does not name $named; it says: $text"
  window=$(past_message_and_open_dialog "$description" "$window") || exit 1
  focus_window "$window"
  xdotool key ctrl+q
  wait_for_exit "$program" 10 || status=$?
  [ "$status" -eq 0 ] || fail "$description: Jotterly did not end cleanly after Ctrl+Q (status $status)"
  echo "ok: $description: $(grep '^label: .' <<<"$text" | head -n1)"
}

mkfifo "$work/pipe.jtf"
ln -s pipe.jtf "$work/link.jtf"
cd "$work"
refuses "a named pipe" "$work/pipe.jtf" "$jotterly" pipe.jtf
refuses "a link to a named pipe" "$work/link.jtf" "$jotterly" link.jtf
refuses "/dev/zero" /dev/zero "$jotterly" /dev/zero
