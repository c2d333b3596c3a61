#!/usr/bin/env bash
# Sets everything up (scripts/setup.sh) and runs the whole test suite headless.
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/scripts/setup.sh"
cd "${JOTTERLY_BUILD_DIR:-$top/build}"
ctest --output-on-failure --parallel "$(nproc)"
