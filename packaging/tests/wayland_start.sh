#!/usr/bin/env bash
# The program as a Wayland client, under Debian's weston with its headless
# backend: the window comes up and is drawn by the compositor, and it takes
# input.
#
# The headless backend has no seat (it offers no wl_seat at all), so no
# Wayland keyboard or pointer exists to type or click with. The input comes
# over the accessibility bus instead, as a screen reader's user gives it:
# the toolbar's New Note is pressed, a title is typed into the title box and
# Save is pressed, and the note is then in the file. The compositor's own
# screenshot (weston --debug, drawn with pixman) shows the window on the
# screen, its list in its colour.
#
#   wayland_start.sh <jotterly> <jotterly-count-colour>
set -euo pipefail

jotterly="$1"
count_colour="$2"
here="$(dirname "${BASH_SOURCE[0]}")"
source "$here/xsession.sh"
source "$here/accessible.sh"
work=$(mktemp -d)
trap 'stop_started; rm -rf "$work"' EXIT

command -v weston >/dev/null || skip "weston is not installed (Debian package weston)"
command -v weston-screenshooter >/dev/null || skip "weston-screenshooter is not installed (Debian package weston)"
ls /usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so >/dev/null 2>&1 ||
  skip "Qt's Wayland plugin is not installed (Debian package qt6-wayland)"

export XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state"
mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
unset DISPLAY
socket="jotterly-test-$$"
start_program weston --backend=headless-backend.so --use-pixman --debug --socket="$socket" --idle-time=0 \
  --width=1024 --height=768 --log="$work/weston.log"
weston_pid=$last_pid
for tries in $(seq 100); do
  [ -S "$XDG_RUNTIME_DIR/$socket" ] && break
  kill -0 "$weston_pid" 2>/dev/null || { cat "$work/weston.log" >&2; skip "weston could not start"; }
  sleep 0.1
done
[ -S "$XDG_RUNTIME_DIR/$socket" ] || skip "weston made no socket"
export WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland
start_accessibility

# Takes the compositor's screenshot; prints its file.
screenshot() {
  local shots="$work/shots-$1" shot
  mkdir -p "$shots"
  (cd "$shots" && timeout 10 weston-screenshooter) || fail "weston-screenshooter could not take the screen"
  shot=$(ls "$shots"/*.png 2>/dev/null | head -n1)
  [ -n "$shot" ] || fail "weston-screenshooter wrote no picture"
  echo "$shot"
}

# The object named $3 whose role is $2 in the main window titled $1.
object_named() {
  local window program object name
  window=$(accessible_windows frame "$1" | head -n1)
  [ -n "$window" ] || return 1
  while read -r program object name; do
    if [ "$name" = "$3" ]; then
      echo "$program $object"
      return 0
    fi
  done < <(accessible_find $window "$2")
  return 1
}

# Presses the button named $1, as a screen reader does.
press() {
  local target
  target=$(object_named Jotterly "push button" "$1") || fail "no button $1"
  accessible_call $target org.a11y.atspi.Action.DoAction 0 >/dev/null
}

printf 'first note\n' | "$jotterly" add "$work/notes.jtf" >/dev/null 2>&1
start_program "$jotterly" "$work/notes.jtf"
program_pid=$last_pid
for tries in $(seq 150); do
  [ -n "$(accessible_windows frame Jotterly)" ] && break
  kill -0 "$program_pid" 2>/dev/null || fail "Jotterly ended under Wayland"
  sleep 0.1
done
[ -n "$(accessible_windows frame Jotterly)" ] || fail "no main window came up under Wayland"
# A Wayland client: connected to the compositor's socket, to no X server.
grep -q "$XDG_RUNTIME_DIR/$socket" "/proc/$program_pid/net/unix" || fail "Jotterly is not connected to weston"

# The list's background (210, 216, 182), drawn on the compositor's screen.
for tries in $(seq 50); do
  shown=$("$count_colour" "$(screenshot "$tries")" '#d2d8b6')
  [ "$shown" -gt 10000 ] && break
  sleep 0.2
done
[ "$shown" -gt 10000 ] || fail "the window is not on the compositor's screen ($shown pixels of the list's colour)"
echo "ok: the window comes up under weston, drawn by the compositor"

press "New Note"
for tries in $(seq 50); do
  [ "$(box_text Jotterly Title || true)" = "Title comes Here" ] && break
  sleep 0.1
done
[ "$(box_text Jotterly Title)" = "Title comes Here" ] || fail "New Note did not start a note: '$(box_text Jotterly Title)'"
title=$(object_named Jotterly text Title) || fail "no title box"
accessible_call $title org.a11y.atspi.EditableText.SetTextContents "From Wayland" >/dev/null
[ "$(box_text Jotterly Title)" = "From Wayland" ] || fail "the title box did not take the typed title"
press Save
for tries in $(seq 50); do
  "$jotterly" list "$work/notes.jtf" | grep -q $'\t\\[1\\] From Wayland$' && break
  sleep 0.1
done
"$jotterly" list "$work/notes.jtf" | grep -q $'\t\\[1\\] From Wayland$' ||
  fail "the note was not saved: $("$jotterly" list "$work/notes.jtf")"
echo "ok: the window takes input (over the accessibility bus) and saves the note"
