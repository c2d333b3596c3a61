#!/usr/bin/env bash
# Installs the build, stripped, into a fresh prefix for the tests that look
# at the installed program.
#
#   install_prefix.sh <build folder> <prefix>
set -euo pipefail

rm -rf "$2"
cmake --install "$1" --prefix "$2" --strip
