#!/usr/bin/env bash
# Sets everything up (scripts/setup.sh) and runs the whole test suite
# headless, in three stages, stopping at the first that fails:
#   1. the suite of the normal build, in build/;
#   2. the same suite built with AddressSanitizer and UndefinedBehaviorSanitizer,
#      in build-asan/ (with clang where it is installed), where the first
#      fault found ends the test that met it;
#   3. each fuzz target of that build for a minute from its seed corpus, all
#      at once (clang only; what they find is kept in build-asan/fuzz/).
# Builds and tests run on JOTTERLY_JOBS processors, all by default; each
# step says how long it took.
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${JOTTERLY_BUILD_DIR:-$top/build}
sanitized=${JOTTERLY_SANITIZE_BUILD_DIR:-$top/build-asan}
jobs=${JOTTERLY_JOBS:-$(nproc)}

step() {
  local name="$1" started=$SECONDS
  shift
  echo "== $name"
  "$@"
  echo "== $name: $((SECONDS - started)) s"
}

build_sanitized() {
  local compiler=()
  if command -v clang++ >/dev/null && command -v clang >/dev/null; then
    compiler=(-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang)
  fi
  cmake -S "$top" -B "$sanitized" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DJOTTERLY_SANITIZE=ON "${compiler[@]}" >/dev/null
  cmake --build "$sanitized" --parallel "$jobs"
}

step "setting up, building build/" "$top/scripts/setup.sh"
step "the test suite" ctest --test-dir "$build" --output-on-failure --parallel "$jobs"

step "building the suite with the sanitizers in $sanitized" build_sanitized
# Every fault stops the program that has it; the leaks of system libraries
# listed in the suppressions are left out, the project's never are.
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1
export LSAN_OPTIONS=suppressions=$top/scripts/lsan-suppressions.txt:print_suppressions=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
step "the test suite with the sanitizers" \
  ctest --test-dir "$sanitized" --output-on-failure --parallel "$jobs" --label-exclude fuzz
step "the fuzz targets" ctest --test-dir "$sanitized" --output-on-failure --parallel "$jobs" --label-regex fuzz
