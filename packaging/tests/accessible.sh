# Shared by the desktop tests that read what a window shows (source it after
# xsession.sh): the texts Qt hands to screen readers over the accessibility
# bus, read with gdbus. Pictures would need text recognition, and a message
# box's text is neither selectable nor copied by Ctrl+C on Linux.
#
# start_accessibility runs after start_xvfb; the buses it starts are stopped
# on exit with the rest.

# Starts a private session bus, which starts the accessibility bus on demand,
# and has Qt programs started from here always publish their widgets on it.
start_accessibility() {
  command -v dbus-daemon >/dev/null || skip "dbus-daemon is not installed (Debian package dbus-daemon)"
  command -v gdbus >/dev/null || skip "gdbus is not installed (Debian package libglib2.0-bin)"
  [ -f /usr/share/dbus-1/services/org.a11y.Bus.service ] ||
    skip "the accessibility bus is not installed (Debian package at-spi2-core)"
  dbus-daemon --session --fork --print-address=3 --print-pid=4 \
    3>"$work/session-bus" 4>"$work/session-bus-pid" 2>"$work/session-bus.log" ||
    skip "no session bus could start: $(cat "$work/session-bus.log")"
  started_pids+=("$(head -n1 "$work/session-bus-pid")")
  export DBUS_SESSION_BUS_ADDRESS
  DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/session-bus")
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
  local reply
  reply=$(gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
    --method org.a11y.Bus.GetAddress 2>&1) || skip "the accessibility bus did not start: $reply"
  # ('unix:path=...',)
  accessibility_bus=${reply#\(\'}
  accessibility_bus=${accessibility_bus%\',\)}
  # The bus launcher and the registry end when the session bus does.
}

# Calls method $3 (with arguments after it) on object $2 of program $1 on
# the accessibility bus. A window may go while it is read: what is gone
# answers nothing.
accessible_call() {
  local program="$1" object="$2" method="$3"
  shift 3
  gdbus call --address "$accessibility_bus" --dest "$program" --object-path "$object" \
    --method "$method" "$@" 2>/dev/null || true
}

# Prints the children of an object as "program path" lines. (gdbus names the
# type of the first path only.)
accessible_children() {
  accessible_call "$1" "$2" org.a11y.atspi.Accessible.GetChildren |
    { grep -o "'[^']*', \(objectpath \)\?'/org/a11y/atspi/accessible/[^']*'" || true; } |
    sed -e "s/^'\([^']*\)', \(objectpath \)\?'\([^']*\)'$/\1 \3/"
}

# Prints the parent of an object as a "program path" line.
accessible_parent() {
  accessible_call "$1" "$2" org.freedesktop.DBus.Properties.Get org.a11y.atspi.Accessible Parent |
    { grep -o "'[^']*', objectpath '/org/a11y/atspi/accessible/[^']*'" || true; } |
    sed -e "s/^'\([^']*\)', objectpath '\([^']*\)'$/\1 \2/"
}

# Prints "x y width height" of an object on the screen.
accessible_extents() {
  accessible_call "$1" "$2" org.a11y.atspi.Component.GetExtents 0 | tr -dc '0-9,-' | tr ',' ' '
}

accessible_role() {
  accessible_call "$1" "$2" org.a11y.atspi.Accessible.GetRoleName | sed -e "s/^('\(.*\)',)$/\1/"
}

# Strings come as gdbus prints them: line breaks as \n, quotes escaped.
accessible_name() {
  accessible_call "$1" "$2" org.freedesktop.DBus.Properties.Get org.a11y.atspi.Accessible Name |
    sed -e "s/^(<[\"']\(.*\)[\"']>,)$/\1/"
}

# The text in a text box.
accessible_text() {
  accessible_call "$1" "$2" org.a11y.atspi.Text.GetText 0 -- -1 | sed -e "s/^([\"']\(.*\)[\"'],)$/\1/"
}

# Prints "role: name" for an object and everything in it, one a line.
accessible_texts() {
  local program="$1" object="$2" child
  echo "$(accessible_role "$program" "$object"): $(accessible_name "$program" "$object")"
  while read -r child; do
    if [ -n "$child" ]; then accessible_texts $child; fi
  done < <(accessible_children "$program" "$object")
}

# Prints "program path" for each top-level window of the programs on the
# bus whose role is $1 ("frame" for a main window, "alert message" for a
# message box) and, where $2 is given, whose title is $2.
accessible_windows() {
  local role="$1" title="${2-}" application window
  while read -r application; do
    [ -n "$application" ] || continue
    while read -r window; do
      [ -n "$window" ] || continue
      [ "$(accessible_role $window)" = "$role" ] || continue
      [ -z "$title" ] || [ "$(accessible_name $window)" = "$title" ] || continue
      echo "$window"
    done < <(accessible_children $application)
  done < <(accessible_children org.a11y.atspi.Registry /org/a11y/atspi/accessible/root)
}

# Prints "program path name" for the objects in $1 $2 whose role is $3,
# without looking into menus and lists.
accessible_find() {
  local program="$1" object="$2" role="$3" child child_role
  while read -r child; do
    [ -n "$child" ] || continue
    child_role=$(accessible_role $child)
    if [ "$child_role" = "$role" ]; then echo "$child $(accessible_name $child)"; fi
    case "$child_role" in
      "menu bar" | list) ;;
      *) accessible_find $child "$role" ;;
    esac
  done < <(accessible_children "$program" "$object")
}

# Prints the texts of the message boxes titled $1, waiting up to $2 seconds
# (10 by default) for one to be published.
message_texts() {
  local title="$1" seconds="${2:-10}" tries box found=""
  for tries in $(seq $((seconds * 5))); do
    while read -r box; do
      [ -n "$box" ] || continue
      accessible_texts $box
      found=yes
    done < <(accessible_windows "alert message" "$title")
    [ -z "$found" ] || return 0
    sleep 0.2
  done
  return 1
}

# Waits up to $2 seconds for the message boxes titled $1 to be gone.
wait_for_no_message() {
  local title="$1" seconds="${2:-10}" tries
  for tries in $(seq $((seconds * 5))); do
    [ -n "$(accessible_windows "alert message" "$title")" ] || return 0
    sleep 0.2
  done
  return 1
}

# Prints the status bar's text of the main window titled $1.
status_text() {
  local window
  window=$(accessible_windows frame "$1" | head -n1)
  [ -n "$window" ] || return 1
  accessible_find $window "status bar" | cut -d' ' -f3-
}

# Prints the text in the box named $2 (the name a screen reader gives it) of
# the main window titled $1.
box_text() {
  local window program object name
  window=$(accessible_windows frame "$1" | head -n1)
  [ -n "$window" ] || return 1
  while read -r program object name; do
    if [ "$name" = "$2" ]; then
      accessible_text "$program" "$object"
      return 0
    fi
  done < <(accessible_find $window text)
  return 1
}

# Clicks the middle of the object named $4 whose role is $3 in the window
# $1 $2 (program and path on the bus), where the screen shows it.
click_in() {
  local program object name x y width height
  while read -r program object name; do
    [ "$name" = "$4" ] || continue
    read -r x y width height _ <<<"$(accessible_extents "$program" "$object")"
    [ -n "$height" ] || return 1
    xdotool mousemove $((x + width / 2)) $((y + height / 2)) click 1
    return 0
  done < <(accessible_find "$1" "$2" "$3")
  return 1
}

# Clicks the middle of the object named $3 whose role is $2 in the main
# window titled $1, where the screen shows it.
click_object() {
  local window
  window=$(accessible_windows frame "$1" | head -n1)
  [ -n "$window" ] || return 1
  click_in $window "$2" "$3"
}
