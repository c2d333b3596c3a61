#!/usr/bin/env bash
# Takes the README's screenshot: the built program on a small notebook, on a
# private X server, the main window alone, written to docs/screenshot.png.
# Needs a build (scripts/setup.sh); builds the two programs it uses.
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${JOTTERLY_BUILD_DIR:-$top/build}
[ -f "$build/CMakeCache.txt" ] || cmake -S "$top" -B "$build" >/dev/null
cmake --build "$build" --target jotterly jotterly-grab-window >/dev/null

work=$(mktemp -d /tmp/notes.XXXX)
source "$top/packaging/tests/xsession.sh"
trap 'stop_started; rm -rf "$work"' EXIT

notes="$work/Notebook.jtf"
write_note "$notes" 1 2026-11-28 "[1] Book club" \
  $'Next meeting Thursday at Anna\'s.\r\nVote for the March book closes on Friday.'
write_note "$notes" 2 2026-12-03 "[1] Bike service" \
  $'Back brake squeaks, chain needs oil.\r\nThe shop on Mill Lane is open Saturday 9-13.'
write_note "$notes" 3 2026-12-10 "[1] Gift ideas" \
  $'Dad: gardening gloves, seeds for tomatoes\r\nMia: a sketchbook and soft pencils\r\nLeo: the board game from the caf\xe9'
write_note "$notes" 4 2026-12-18 "[1] Weekend in Lyon" \
  $'Train Saturday 08:12, platform 4; back Sunday 18:40.\r\n\r\nHotel near Place Bellecour, check-in from 15:00.\r\n\r\nTo do:\r\n- the market at Quai Saint-Antoine\r\n- lunch at a bouchon\r\n- the old town and the funicular to Fourvi\xe8re'

start_xvfb
cd "$work"
start_program "$build/mainwindow/jotterly" Notebook.jtf
program=$last_pid
window=$(wait_for_window Jotterly 15) || fail "the main window did not appear"
sleep 1  # the first paint and the selected note
mkdir -p "$top/docs"
"$build/packaging/jotterly-grab-window" "$window" "$top/docs/screenshot.png"
focus_window "$window"
xdotool key ctrl+q
wait_for_exit "$program" 10 || true
echo "Wrote $top/docs/screenshot.png"
