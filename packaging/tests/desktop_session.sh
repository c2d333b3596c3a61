#!/usr/bin/env bash
# The installed program as a person uses it, on a private X server: started
# by a file manager on a notes file, a note is added with the keyboard and the
# mouse, the program is quit with Ctrl+Q, and the file must hold the new note
# byte for byte.
#
#   desktop_session.sh <install prefix> <window picture tool> <folder for the pictures>
set -euo pipefail

prefix="$1"
grab="$2"
artifacts="$3"
work=$(mktemp -d)
source "$(dirname "${BASH_SOURCE[0]}")/xsession.sh"
trap 'stop_started; rm -rf "$work"' EXIT
mkdir -p "$artifacts"

# xdotool reads the text it types in the locale's encoding; the test types
# UTF-8 whatever locale the machine runs in (C.UTF-8 is always there).
export LC_ALL=C.UTF-8

jotterly="$prefix/bin/jotterly"
[ -x "$jotterly" ] || fail "$jotterly is not installed"

start_xvfb
# A keyboard layout with "é" on a key of its own: for a character the layout
# lacks, xdotool maps a spare key for a moment, and the program may read that
# mapping only once it is gone again.
setxkbmap -layout fr || fail "setxkbmap could not set the French layout"

notes="$work/Trips.jtf"
write_note "$notes" 1 2026-12-01 "Packing list" "Passport, tickets, charger"
cp "$notes" "$work/before.jtf"

# By the argument, as the desktop entry's %f passes it; relative to the
# current folder.
cd "$work"
start_program "$jotterly" Trips.jtf
program=$last_pid
window=$(wait_for_window Jotterly 15) || fail "the main window did not appear"
# The file given was taken as it is: no open dialog is asking for one.
if xdotool search --onlyvisible --name "^Open\$" >/dev/null 2>&1; then fail "an open dialog was shown for a usable file"; fi
focus_window "$window"

# The layout is in twips at the screen's 96 dpi (15 twips a pixel), below the
# menu bar; at the window's first size the client area is 404 pixels high.
eval "$(xdotool getwindowgeometry --shell "$window")"
menu_bar=$((HEIGHT - 404))
(( menu_bar > 0 && menu_bar < 60 )) || fail "unexpected window height $HEIGHT"
title_y=$((menu_bar + 51))
content_y=$((menu_bar + 200))
save_x=423
save_y=$((menu_bar + 351))

# Edit > New Note by the keyboard: Alt+E opens the menu on its first item.
xdotool key --delay 50 alt+e Return
xdotool mousemove --window "$window" --sync 100 "$title_y" click 1
xdotool key ctrl+a
xdotool type --delay 10 'Café in Lyon'
xdotool mousemove --window "$window" --sync 100 "$content_y" click 1
xdotool key ctrl+a
xdotool type --delay 10 'Table for two at eight'
xdotool key Return
xdotool type --delay 10 'near the old market'
"$grab" "$window" "$artifacts/desktop-session-typed.png" || fail "no picture of the typed note"
xdotool mousemove --window "$window" --sync "$save_x" "$save_y" click 1

# Saved once the file holds two records.
for tries in $(seq 50); do
  [ "$(stat -c %s "$notes")" -ge 20104 ] && break
  sleep 0.1
done
"$grab" "$window" "$artifacts/desktop-session-saved.png" || fail "no picture of the saved note"
xdotool key ctrl+q
status=0
wait_for_exit "$program" 10 || status=$?
[ "$status" -eq 0 ] || fail "Jotterly did not end cleanly after Ctrl+Q (status $status)"

# The expected file: the first record untouched, then the new note numbered
# 2, dated today (as the program wrote it), titled as the first piece, its
# text in Windows-1252 with the line break as CR LF.
size=$(stat -c %s "$notes")
[ "$size" -eq 20104 ] || fail "the notes file has $size bytes, not two records (20104)"
created=$(dd if="$notes" bs=1 skip=10054 count=10 status=none)
[[ "$created" =~ ^[0-9][0-9./-]+[0-9]\ *$ ]] || fail "the new note's date is '$created'"
cp "$work/before.jtf" "$work/expected.jtf"
write_note "$work/expected.jtf" 2 "$created" $'[1] Caf\xe9 in Lyon' \
  $'Table for two at eight\r\nnear the old market'
if ! cmp "$work/expected.jtf" "$notes"; then
  cmp -l "$work/expected.jtf" "$notes" | head -20 >&2
  fail "the notes file does not hold the note as typed"
fi
echo "The note was added and saved as typed; pictures in $artifacts"
