# Shared by the tests that drive the program's main window from outside
# (source it after xsession.sh and accessible.sh): where its controls lie,
# its commands by the keyboard, its message boxes, the records of a notes
# file, and the program run under strace with system calls made to fail.

# xdotool reads the text it types in the locale's encoding: UTF-8 whatever
# locale the machine runs in.
export LC_ALL=C.UTF-8

readonly RECORD_SIZE=10052

# Sets the positions of the controls in window $1 (in pixels, relative to
# it). The layout is in twips at the screen's 96 dpi (15 twips a pixel),
# below the menu bar; at the window's first size the client area is 404
# pixels high.
read_layout() {
  local WIDTH HEIGHT X Y SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
  menu_bar=$((HEIGHT - 404))
  (( menu_bar > 0 && menu_bar < 60 )) || fail "unexpected window height $HEIGHT"
  content_x=100 content_y=$((menu_bar + 200))
  first_entry_x=420 first_entry_y=$((menu_bar + 80))
  save_x=423 save_y=$((menu_bar + 351))
}

# Clicks in window $1 at $2,$3. (Not `mousemove --sync`: it waits in vain
# while the pointer is at that place already.)
click_at() {
  xdotool mousemove --window "$1" "$2" "$3" click 1
}

# Runs the Edit menu's item $2 (1 New Note, 2 Edit Note, 3 Delete Note,
# 4 Restore Unsaved Note) in window $1 by the keyboard: Alt+E opens the
# menu on its first item.
edit_menu() {
  local window="$1" item="$2" downs=()
  for ((; item > 1; item--)); do downs+=(Down); done
  focus_window "$window"
  xdotool key --delay 80 alt+e "${downs[@]}" Return
}

# Prints the id of a shown window titled "Jotterly" other than the main
# window $1 (the program's message boxes carry its name), waiting up to $2
# seconds (10 by default).
wait_for_message() {
  local main="$1" seconds="${2:-10}" tries id
  for tries in $(seq $((seconds * 10))); do
    for id in $(xdotool search --onlyvisible --name '^Jotterly$' 2>/dev/null); do
      if [ "$id" != "$main" ]; then
        echo "$id"
        return 0
      fi
    done
    sleep 0.1
  done
  return 1
}

# Waits for a message box of the program beside main window $1, checks that
# its text holds each of the further arguments (line breaks in it read as
# \n), and dismisses it with Return; $2 says what the box is for in a
# failure. Needs start_accessibility (accessible.sh).
expect_message() {
  local main="$1" what="$2" box text part
  shift 2
  box=$(wait_for_message "$main" 10) || fail "$what: no message appeared"
  text=$(message_texts Jotterly 10) || fail "$what: the message's text could not be read"
  for part in "$@"; do
    grep -qF -- "$part" <<<"$text" || fail "$what: the message does not say '$part'; it says: $text"
  done
  echo "$what: $(grep '^label: .' <<<"$text" | head -n1)"
  focus_window "$box"
  xdotool key Return
  wait_for_no_window_id "$box" 10 || fail "$what: the message stayed after Return"
  wait_for_no_message Jotterly 10 || fail "$what: the message stayed after Return"
}

# Waits up to $2 seconds for window $1 to be shown no more.
wait_for_no_window_id() {
  local id="$1" seconds="${2:-10}" tries
  for tries in $(seq $((seconds * 10))); do
    xdotool search --onlyvisible --name '^Jotterly$' 2>/dev/null | grep -qx "$id" || return 0
    sleep 0.1
  done
  return 1
}

# Waits up to $2 seconds for process $1, which need not be a child of this
# shell, to end.
wait_for_end() {
  local pid="$1" seconds="${2:-10}" tries
  for tries in $(seq $((seconds * 10))); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  return 1
}

# The records of a notes file: their number, and one record's fields (its
# position counts from 1; texts without their fill of spaces).
record_count() {
  local size
  size=$(stat -c %s "$1")
  (( size % RECORD_SIZE == 0 )) || fail "$1 does not end on a whole record ($size bytes)"
  echo $((size / RECORD_SIZE))
}

record_num() {
  local offset=$((($2 - 1) * RECORD_SIZE))
  od -A n -t u2 --endian=little -j "$offset" -N 2 "$1" | tr -d ' '
}

record_field() {
  local file="$1" position="$2" start="$3" length="$4"
  dd if="$file" bs=1 skip=$((($position - 1) * RECORD_SIZE + start)) count="$length" status=none |
    LC_ALL=C sed -e 's/ *$//'
}

record_title() { record_field "$1" "$2" 10012 40; }
record_content() { record_field "$1" "$2" 12 10000; }

# Checks that notes file $1 holds exactly the notes titled as the further
# arguments, in that order and numbered 1, 2, ... from the start.
expect_titles() {
  local file="$1" what="$2" count position title
  shift 2
  count=$(record_count "$file")
  [ "$count" -eq $# ] || fail "$what: the file holds $count notes, not $# ($*): $(all_titles "$file")"
  position=1
  for title in "$@"; do
    [ "$(record_num "$file" "$position")" = "$position" ] ||
      fail "$what: note $position is numbered $(record_num "$file" "$position")"
    [ "$(record_title "$file" "$position")" = "$title" ] ||
      fail "$what: note $position is '$(record_title "$file" "$position")', not '$title'; the file holds: $(all_titles "$file")"
    position=$((position + 1))
  done
}

all_titles() {
  local position titles=()
  for ((position = 1; position <= $(record_count "$1"); position++)); do
    titles+=("'$(record_title "$1" "$position")'")
  done
  echo "${titles[*]}"
}

# Checks that strace can run a program here and make its calls fail (a
# container may forbid tracing).
need_strace() {
  command -v strace >/dev/null || skip "strace is not installed (Debian package strace)"
  strace -f -o /dev/null -e trace=fsync -e inject=fsync:error=EIO true 2>/dev/null ||
    skip "strace cannot trace programs here"
}

# Prints the id of a child of process $1, from the parent ids in /proc.
child_of() {
  local stat line fields
  for stat in /proc/[0-9]*/stat; do
    read -r line 2>/dev/null <"$stat" || continue
    # pid (command) state ppid ...; the command may hold spaces and ")".
    read -r -a fields <<<"${line##*) }"
    if [ "${fields[1]}" = "$1" ]; then
      line=${stat#/proc/}
      echo "${line%/stat}"
      return 0
    fi
  done
}

# Starts a program under `strace -f` with the strace options given before
# "--"; sets `last_pid` to the program itself (strace's child), and both are
# stopped on exit.
start_traced() {
  local options=()
  while [ "$1" != "--" ]; do
    options+=("$1")
    shift
  done
  shift
  strace -f -o "$work/strace.log" "${options[@]}" "$@" &
  local tracer=$! tries child=""
  started_pids+=("$tracer")
  for tries in $(seq 50); do
    child=$(child_of "$tracer")
    [ -n "$child" ] && break
    sleep 0.1
  done
  [ -n "$child" ] || fail "strace did not start $1"
  last_pid=$child
  # The program first, so that strace ends with it.
  started_pids=("$last_pid" "${started_pids[@]}")
}
