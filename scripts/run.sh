#!/usr/bin/env bash
# Sets everything up (scripts/setup.sh), then starts Jotterly. Only the
# program is built, not its tests and benchmarks.
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/scripts/setup.sh" jotterly
program="${JOTTERLY_BUILD_DIR:-$top/build}/mainwindow/jotterly"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found. Run Jotterly on a desktop, or on a virtual one:" >&2
  echo "    xvfb-run -a $program" >&2
  echo "(Jotterly asks for a notes file first: with no display there is nothing to answer it.)" >&2
  exit 1
fi
exec "$program" "$@"
