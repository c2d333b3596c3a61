#!/usr/bin/env bash
# --version and --help answer on standard output and end at once, also with
# no display to connect to (as on a console or over ssh); an unknown option
# is refused on standard error.
#
#   console_options.sh <jotterly> <version>
set -euo pipefail

jotterly="$1"
version="$2"
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT

fail() {
  echo "FAILED: $*" >&2
  echo "--- standard output:" >&2; cat "$out" >&2
  echo "--- standard error:" >&2; cat "$err" >&2
  exit 1
}

no_display() {
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 10 "$jotterly" "$@" >"$out" 2>"$err"
}

for option in --version -v; do
  no_display "$option" || fail "$option ended with status $?"
  [ "$(cat "$out")" = "Jotterly $version" ] || fail "$option printed something else"
  [ ! -s "$err" ] || fail "$option wrote to standard error"
done

for option in --help -h; do
  no_display "$option" || fail "$option ended with status $?"
  grep -q '^Usage: .*jotterly \[options\] \[file\]$' "$out" || fail "$option printed no usage line"
  grep -q -- '--version' "$out" || fail "$option does not list --version"
  grep -q -- '--new-note' "$out" || fail "$option does not list --new-note"
  for command in list show add find export import; do
    grep -q "^  jotterly $command " "$out" || fail "$option does not list the command $command"
  done
  [ ! -s "$err" ] || fail "$option wrote to standard error"
done

# Refused before any window is made (Qt needs its platform by then, as it
# takes its own options out of the command line first).
status=0
env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen timeout 10 "$jotterly" --no-such-option >"$out" 2>"$err" || status=$?
[ "$status" -ne 0 ] && [ "$status" -ne 124 ] || fail "an unknown option ended with status $status"
grep -q "Unknown option 'no-such-option'" "$err" || fail "an unknown option was not named on standard error"
# The commands' own help, and their wrong command lines, without a display.
for command in list show add find export import; do
  no_display "$command" --help || fail "$command --help ended with status $?"
  grep -q "^Usage: .*jotterly $command \[options\]" "$out" || fail "$command --help printed no usage line"
  status=0
  no_display "$command" --no-such-option || status=$?
  [ "$status" -eq 2 ] || fail "$command with an unknown option ended with status $status"
  grep -q "Unknown option 'no-such-option'" "$err" || fail "$command did not name the unknown option"
done
echo "ok: --version, --help and an unknown option"
