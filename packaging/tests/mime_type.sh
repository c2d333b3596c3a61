#!/usr/bin/env bash
# The installed MIME package, compiled by shared-mime-info as the desktop
# does it: files named *.jtf are Jotterly Files, shown with the program icon.
#
#   mime_type.sh <install prefix>
set -euo pipefail

prefix="$1"
mime=$(mktemp -d)
trap 'rm -rf "$mime"' EXIT

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

mkdir -p "$mime/packages"
cp "$prefix/share/mime/packages/org.example.jotterly.xml" "$mime/packages/"
# Quietly skipping a package it cannot read is what update-mime-database
# does, so its warnings count as failures here.
warnings=$(update-mime-database -V "$mime" 2>&1 | grep -i -E 'warning|error|invalid' || true)
[ -z "$warnings" ] || fail "update-mime-database: $warnings"

grep -q -x '50:application/x-jotterly-notes:\*\.jtf' "$mime/globs2" || fail "*.jtf is not matched"
grep -q '<comment>Jotterly Files</comment>' "$mime/application/x-jotterly-notes.xml" ||
  fail "the type is not called Jotterly Files"
grep -q -x 'application/x-jotterly-notes:org.example.jotterly' "$mime/icons" ||
  fail "the type does not show the program icon"
echo "ok: *.jtf is application/x-jotterly-notes, \"Jotterly Files\""
