#!/usr/bin/env bash
# Installs the Debian packages Jotterly needs (only those missing), then
# configures and builds it in ./build, on JOTTERLY_JOBS processors (all by
# default): everything, or only the build targets named as arguments. Used by
# scripts/run.sh and scripts/test.sh.
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${JOTTERLY_BUILD_DIR:-$top/build}

wanted=$(grep -v -E '^\s*(#|$)' "$top/scripts/debian-packages.txt")
missing=()
for pkg in $wanted; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build "$build" --parallel "${JOTTERLY_JOBS:-$(nproc)}" "${targets[@]}"
