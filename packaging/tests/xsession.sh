# Shared by the desktop tests and scripts/screenshot.sh (source it): a private
# X server, waiting for windows, and notes file records written byte by byte.
#
# The caller sets `work` to a scratch folder first. Everything started here
# is stopped on exit, whatever way the script ends.

# CTest reads this exit code as "skipped".
readonly SKIPPED=77

skip() {
  echo "SKIPPED: $*"
  exit "$SKIPPED"
}

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

started_pids=()

# A program stuck in a system call (the fault some tests look for) may not
# end on SIGTERM: it gets SIGKILL after 3 seconds.
stop_started() {
  local pid tries
  for pid in "${started_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${started_pids[@]}"; do
    for tries in $(seq 30); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  started_pids=()
}
trap stop_started EXIT

# Starts Xvfb on a free display (it reports the number it took through
# -displayfd) and points DISPLAY at it. Skips where no X server can run.
start_xvfb() {
  command -v Xvfb >/dev/null || skip "Xvfb is not installed (Debian package xvfb)"
  command -v xdotool >/dev/null || skip "xdotool is not installed (Debian package xdotool)"
  local number_file="$work/display-number"
  : >"$number_file"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -dpi 96 -nolisten tcp -noreset \
    3>"$number_file" 2>"$work/xvfb.log" &
  local pid=$!
  started_pids+=("$pid")
  local tries
  for tries in $(seq 100); do
    if grep -q '^[0-9]' "$number_file"; then
      export DISPLAY=":$(head -n1 "$number_file")"
      # Programs started here keep their settings and runtime files to the
      # scratch folder.
      export XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config"
      mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
      export QT_QPA_PLATFORM=xcb
      unset WAYLAND_DISPLAY
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  cat "$work/xvfb.log" >&2
  skip "Xvfb could not start"
}

# Starts a program in the background, to be stopped on exit; sets `last_pid`.
start_program() {
  "$@" &
  last_pid=$!
  started_pids+=("$last_pid")
}

# Prints the id of the one shown window whose title is exactly $1, waiting up
# to $2 seconds (10 by default) for it to appear.
wait_for_window() {
  local title="$1" seconds="${2:-10}" tries ids
  for tries in $(seq $((seconds * 10))); do
    ids=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null || true)
    if [ -n "$ids" ]; then
      head -n1 <<<"$ids"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# Waits up to $2 seconds for the shown windows titled exactly $1 to go.
wait_for_no_window() {
  local title="$1" seconds="${2:-10}" tries
  for tries in $(seq $((seconds * 10))); do
    xdotool search --onlyvisible --name "^${title}\$" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  return 1
}

# Waits up to $2 seconds for process $1 to end; gives its exit status.
wait_for_exit() {
  local pid="$1" seconds="${2:-10}" tries
  for tries in $(seq $((seconds * 10))); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"
      return
    fi
    sleep 0.1
  done
  return 124
}

# The program's way out of a start it refuses ($1 describes it): Return
# answers the message in window $2, Escape the open dialog that must follow.
# Prints the main window shown then; fails naming the step that did not come.
past_message_and_open_dialog() {
  local description="$1" window="$2"
  focus_window "$window"
  xdotool key Return
  window=$(wait_for_window Open 10) || fail "$description: no open dialog after the message"
  focus_window "$window"
  xdotool key Escape
  window=$(wait_for_window Jotterly 10) || fail "$description: no main window after the dialog"
  echo "$window"
}

# Gives the window the keyboard. There is no window manager on this server,
# so the program cannot be raised by one; focusing it directly is enough.
focus_window() {
  xdotool windowfocus --sync "$1"
}

# Appends one note record to a notes file, exactly as the program writes it:
# num (16-bit little-endian), created (10), content (10000) and title (40),
# each text filled with spaces. Texts are given as Windows-1252 bytes (use
# $'\xe9' for "é"); line breaks in a content as $'\r\n'.
write_note() {
  local file="$1" num="$2" created="$3" title="$4" content="$5"
  LC_ALL=C printf "\\x$(printf %02x $((num & 255)))\\x$(printf %02x $((num >> 8)))" >>"$file"
  LC_ALL=C printf '%-10.10s%-10000.10000s%-40.40s' "$created" "$content" "$title" >>"$file"
}
