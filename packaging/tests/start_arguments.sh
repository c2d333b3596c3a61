#!/usr/bin/env bash
# What the program does with the file it is started on, on a private X
# server: a new name (a path relative to the current folder, or a file://
# URI) is created as an empty notes file and opened without a question; what
# cannot be opened (two files, a folder, a file on another computer, an empty
# name) is said in a message box, after which the open dialog asks as usual.
#
#   start_arguments.sh <jotterly>
set -euo pipefail

jotterly="$1"
work=$(mktemp -d)
source "$(dirname "${BASH_SOURCE[0]}")/xsession.sh"
trap 'stop_started; rm -rf "$work"' EXIT

start_xvfb

# Quits the program through its main window and checks that it ended well.
quit_program() {
  local window="$1" program="$2" status=0
  focus_window "$window"
  xdotool key ctrl+q
  wait_for_exit "$program" 10 || status=$?
  [ "$status" -eq 0 ] || fail "Jotterly did not end cleanly after Ctrl+Q (status $status)"
}

# A new name opens at once, as an empty notes file.
opens_new_file() {
  local description="$1" expected="$2"
  shift 2
  start_program "$@"
  local program=$last_pid window
  window=$(wait_for_window Jotterly 15) || fail "$description: the main window did not appear"
  if xdotool search --onlyvisible --name '^Open$' >/dev/null 2>&1; then
    fail "$description: an open dialog was shown"
  fi
  [ -f "$expected" ] || fail "$description: $expected was not created"
  [ ! -s "$expected" ] || fail "$description: $expected is not empty"
  quit_program "$window" "$program"
  echo "ok: $description"
}

# A message first, then the open dialog; nothing is created on the way.
refuses() {
  local description="$1"
  shift
  start_program "$@"
  local program=$last_pid window
  window=$(wait_for_window Jotterly 15) || fail "$description: no message appeared"
  if xdotool search --onlyvisible --name '^Open$' >/dev/null 2>&1; then
    fail "$description: the open dialog came before the message"
  fi
  window=$(past_message_and_open_dialog "$description" "$window") || exit 1
  quit_program "$window" "$program"
  echo "ok: $description"
}

mkdir -p "$work/here" "$work/folder.jtf"
cd "$work/here"
opens_new_file "a relative path" "$work/here/fresh.jtf" "$jotterly" fresh.jtf
opens_new_file "a file:// URI" "$work/new notes.jtf" "$jotterly" "file://$work/new%20notes.jtf"

refuses "two files" "$jotterly" one.jtf two.jtf
[ ! -e one.jtf ] && [ ! -e two.jtf ] || fail "two files: a file was created"
refuses "a folder" "$jotterly" "$work/folder.jtf"
[ -d "$work/folder.jtf" ] || fail "a folder: the folder was changed"
refuses "a file on another computer" "$jotterly" "file://elsewhere$work/remote.jtf"
[ ! -e "/elsewhere" ] || fail "a file on another computer: /elsewhere was created"
refuses "an empty name" "$jotterly" ""

# A name whose bytes are not valid UTF-8 (a Latin-1 "café") would turn into
# another name on the way in: it is refused, and no other file is made or used.
latin1=$(printf 'caf\351.jtf')
printf 'three notes, untouched' > "$latin1"
LC_ALL=C.UTF-8 refuses "a name that is not valid UTF-8" "$jotterly" "$latin1"
[ "$(cat "$latin1")" = "three notes, untouched" ] || fail "a Latin-1 name: the file was changed"
[ "$(find . -maxdepth 1 -name 'caf*' | wc -l)" -eq 1 ] || fail "a Latin-1 name: another file was made"
