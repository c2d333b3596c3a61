#!/usr/bin/env bash
# The find field as a screen reader meets it, over the accessibility bus of
# a private X server: a node named "Find notes" reached by going down from
# the main window, whose parent is the menu bar it sits in, shown at the
# bar's right end, and taking the focus and typing from there.
#
#   find_field.sh <jotterly>
set -euo pipefail

jotterly="$1"
source "$(dirname "${BASH_SOURCE[0]}")/probe_session.sh"

# Prints "program path" of the first object under $1 $2 whose role is $3 and
# whose name is $4, depth first, going into everything but lists and the
# menus' own popups, as a screen reader's navigation does.
find_node() {
  local program="$1" object="$2" role="$3" name="$4" child child_role found
  while read -r child; do
    [ -n "$child" ] || continue
    child_role=$(accessible_role $child)
    if [ "$child_role" = "$role" ] && [ "$(accessible_name $child)" = "$name" ]; then
      echo "$child"
      return 0
    fi
    case "$child_role" in
      list | "popup menu") ;;
      *) if found=$(find_node $child "$role" "$name"); then echo "$found"; return 0; fi ;;
    esac
  done < <(accessible_children "$program" "$object")
  return 1
}

notes="$work/Errands.jtf"
write_note "$notes" 1 2026-12-01 "Alpha" "bread and milk"
write_note "$notes" 2 2026-12-02 "Bravo" "call the plumber"

start_program "$jotterly" "$notes"
window=$(wait_for_window Jotterly 15) || fail "the main window did not appear"
frame=$(accessible_windows frame Jotterly | head -n1)
[ -n "$frame" ] || fail "the main window is not on the accessibility bus"

field=$(find_node $frame text "Find notes") ||
  fail "no node named 'Find notes' under the main window; it holds: $(accessible_texts $frame | grep -v '^list item' | tr '\n' ';')"
parent=$(accessible_parent $field)
[ "$(accessible_role $parent)" = "menu bar" ] || fail "the find field's parent is a '$(accessible_role $parent)', not the menu bar"
grep -qxF "$field" < <(accessible_children $parent) || fail "the menu bar does not list the find field it is the parent of"

# At the right end of the bar, whole, as the screen shows it.
read -r x y width height _ <<<"$(accessible_extents $field)"
read -r bar_x bar_y bar_width bar_height _ <<<"$(accessible_extents $parent)"
[ -n "$height" ] && [ -n "$bar_height" ] || fail "the extents could not be read"
(( width > 0 && height > 0 )) || fail "the find field has no size: ${width}x$height"
(( x >= bar_x && y >= bar_y && x + width <= bar_x + bar_width && y + height <= bar_y + bar_height )) ||
  fail "the find field at $x,$y ${width}x$height lies outside the menu bar at $bar_x,$bar_y ${bar_width}x$bar_height"
(( bar_x + bar_width - (x + width) < 12 )) ||
  fail "the find field ends $((bar_x + bar_width - x - width)) pixels short of the bar's right end"

# A screen reader moves the focus there; what is typed then finds notes.
focus_window "$window"
accessible_call $field org.a11y.atspi.Component.GrabFocus | grep -q true || fail "the find field did not take the focus"
xdotool type --delay 20 plumber
for tries in $(seq 50); do
  status=$(status_text Jotterly) || fail "the status bar could not be read"
  case "$status" in *"1 of 2 notes match"*) break ;; esac
  sleep 0.1
done
case "$status" in *"1 of 2 notes match"*) ;; *) fail "typing in the find field did not find the note; the status bar says: $status" ;; esac
[ "$(accessible_text $field)" = plumber ] || fail "the find field holds '$(accessible_text $field)'"
echo "The find field is reached over the accessibility bus and finds notes: $status"
