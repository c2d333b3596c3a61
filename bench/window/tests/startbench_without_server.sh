#!/usr/bin/env bash
# The start-up benchmark with an X server that does not start: it must say
# so and end with a failure, timing nothing, rather than time the programs
# on whatever server another process runs. Stand-ins for Xvfb come first on
# PATH: one that fails at once, one that answers no display number, one
# that never answers (the benchmark waits 15 s for it).
#
#   startbench_without_server.sh <jotterly-startbench> <jotterly> <bare-dialog> <bare-window> <same-controls>
set -euo pipefail

bench="$1"
shift
programs=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# $1: what the stand-in does; $2: what the benchmark must say.
refused() {
  local body="$1" says="$2" status=0
  rm -rf "$work/bin" && mkdir "$work/bin"
  printf '#!/bin/sh\n%s\n' "$body" >"$work/bin/Xvfb"
  chmod +x "$work/bin/Xvfb"
  PATH="$work/bin:$PATH" timeout 60 "$bench" "${programs[@]}" 1 >"$work/out" 2>"$work/err" || status=$?
  [ "$status" -eq 1 ] || { echo "FAILED: with an Xvfb that does '$body' the benchmark ended with status $status" >&2; cat "$work/err" >&2; exit 1; }
  grep -qF -- "$says" "$work/err" || { echo "FAILED: the benchmark did not say '$says'; it said: $(cat "$work/err")" >&2; exit 1; }
  [ ! -s "$work/out" ] || { echo "FAILED: the benchmark printed figures: $(cat "$work/out")" >&2; exit 1; }
  echo "ok: $says"
}

refused 'echo "Fatal server error" >&2; exit 1' "Xvfb could not start: it ended with status 1"
refused 'echo "no number" >&3; exec sleep 30' "Xvfb could not start: it answered \"no number\" instead of a display number"
refused 'exec sleep 30' "Xvfb could not start: it did not say which display it took within 15 s"
