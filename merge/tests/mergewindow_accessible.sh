#!/usr/bin/env bash
# The merge window as a screen reader meets it: on a private X server, its
# texts read over the accessibility bus, a conflict settled and Merge pressed
# where the bus says they are; the merged file then holds what was chosen.
#
#   mergewindow_accessible.sh <jotterly-merge-probe> <folder of the desktop test helpers>
set -euo pipefail

probe="$1"
helpers="$2"
source "$helpers/xsession.sh"
source "$helpers/accessible.sh"
work=$(mktemp -d)
trap 'stop_started; rm -rf "$work"' EXIT
start_xvfb
start_accessibility
export XDG_STATE_HOME="$work/state"
mkdir "$work/notes"

readonly TITLE="Merge Conflicting Copy"

# Prints "program path" of the merge window, waiting up to 15 seconds.
merge_window() {
  local tries window
  for tries in $(seq 75); do
    window=$(accessible_windows dialog "$TITLE" | head -n1)
    if [ -n "$window" ]; then
      echo "$window"
      return 0
    fi
    sleep 0.2
  done
  return 1
}

start_program bash -c 'exec "$0" "$1" >"$2"' "$probe" "$work/notes" "$work/out"
program=$last_pid
window=$(merge_window) || fail "the merge window did not appear"
xid=$(wait_for_window "$TITLE" 10) || fail "the merge window is not shown"
focus_window "$xid"

# What it lists, the two notes of the conflict it shows first, the choices.
texts=$(accessible_texts $window)
for part in "Conflicts (1)" "Added from the copy (1)" "Changed in the copy (1)" "Deleted in the copy (1)" \
  "d-b  Note b (keeping both)" "d-y  Note y" "This machine's note" "The copy's note" \
  "radio button: Keep this machine's note" "radio button: Keep the copy's note" "radio button: Keep both" \
  "push button: Merge" "push button: Cancel" "The merged file will hold 6 notes."; do
  grep -qF -- "$part" <<<"$texts" || fail "the merge window does not say '$part'; it says: $texts"
done
for tries in $(seq 50); do
  copy_text=$(accessible_find $window text | grep " The copy's note: text$" | head -n1 | cut -d' ' -f1,2)
  [ -n "$copy_text" ] && [ "$(accessible_text $copy_text)" = "text of b''" ] && break
  sleep 0.2
done
[ "$(accessible_text $copy_text)" = "text of b''" ] || fail "the copy's note is not shown: $(accessible_text $copy_text)"

click_in $window "radio button" "Keep the copy's note" || fail "no choice to keep the copy's note"
for tries in $(seq 50); do
  grep -qF "The merged file will hold 5 notes." <<<"$(accessible_texts $window)" && break
  sleep 0.2
done
grep -qF "d-b  Note b (keeping the copy's note)" <<<"$(accessible_texts $window)" ||
  fail "the choice is not shown in the list: $(accessible_texts $window)"

click_in $window "push button" "Merge" || fail "no Merge button"
for tries in $(seq 150); do
  kill -0 "$program" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$program" 2>/dev/null && fail "the probe did not end after Merge"
wait "$program" 2>/dev/null && status=0 || status=$?
[ "$status" -eq 0 ] || fail "the merge did not go through (exit status $status)"
expected=$(printf '%s\n' "text of a" "text of b''" "text of c'" "text of +x" "text of +y")
[ "$(cat "$work/out")" = "$expected" ] || fail "the merged file holds: $(cat "$work/out")"
echo "merged as chosen over the accessibility bus"
