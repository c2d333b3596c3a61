#!/usr/bin/env bash
# What `cmake --install` put into a prefix: exactly the files of
# installed-files.txt, the icon's PNGs at their sizes, a program that runs
# from there and keeps nothing of the build tree, and desktop files that
# name one another consistently.
#
#   installed_files.sh <install prefix> <source folder> <build folder> <version>
set -euo pipefail

prefix="$1"
source_dir="$2"
build_dir="$3"
version="$4"
here=$(dirname "${BASH_SOURCE[0]}")
id=org.example.jotterly

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# Exactly the expected files, nothing more.
if ! diff -u "$here/installed-files.txt" <(cd "$prefix" && find . -type f -printf '%P\n' | LC_ALL=C sort); then
  fail "the installed files differ from installed-files.txt"
fi

# A PNG's width and height are the two big-endian words at bytes 16 and 20.
for size in 16 22 24 32 48 64 128 256; do
  png="$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png"
  read -r width height < <(od -An -tu1 -j16 -N8 "$png" |
    awk '{ print $1*16777216 + $2*65536 + $3*256 + $4, $5*16777216 + $6*65536 + $7*256 + $8 }')
  [ "$width" -eq "$size" ] && [ "$height" -eq "$size" ] || fail "$png is ${width}x${height}"
done

program="$prefix/bin/jotterly"
[ -x "$program" ] || fail "$program is not executable"
if readelf -d "$program" | grep -E 'RPATH|RUNPATH'; then
  fail "the installed program has a library search path"
fi
for tree in "$source_dir" "$build_dir"; do
  if grep -r -l -F "$tree" "$prefix"; then
    fail "installed files name $tree"
  fi
done
[ "$(env -u DISPLAY "$program" --version)" = "Jotterly $version" ] || fail "the installed program's --version"

# The pieces name one another: the entry runs the installed program with the
# file it is given, shows the installed icon and opens the installed type;
# the AppStream component launches this entry and releases this version.
entry="$prefix/share/applications/$id.desktop"
# A key of the main group, or of group $2.
value() { sed -n "/^\[${2:-Desktop Entry}\]/,/^\[/ s/^$1=//p" "$entry"; }
[ "$(value Exec)" = "jotterly %f" ] || fail "Exec is '$(value Exec)'"
[ "$(value Icon)" = "$id" ] || fail "Icon is '$(value Icon)'"
[ "$(value MimeType)" = "application/x-jotterly-notes;" ] || fail "MimeType is '$(value MimeType)'"
# The launcher's action for a note of its own, in the notes file used last.
[ "$(value Actions)" = "new-note;" ] || fail "Actions is '$(value Actions)'"
[ "$(value Name 'Desktop Action new-note')" = "New Note" ] || fail "the action's name is '$(value Name 'Desktop Action new-note')'"
[ "$(value Exec 'Desktop Action new-note')" = "jotterly --new-note" ] || fail "the action runs '$(value Exec 'Desktop Action new-note')'"
grep -q '<mime-type type="application/x-jotterly-notes">' "$prefix/share/mime/packages/$id.xml" ||
  fail "the MIME package does not define application/x-jotterly-notes"
metainfo="$prefix/share/metainfo/$id.metainfo.xml"
grep -q "<id>$id</id>" "$metainfo" || fail "the AppStream id is not $id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
  fail "the AppStream component does not launch $id.desktop"
grep -q "<release version=\"$version\" date=\"[0-9]\{4\}-[0-9][0-9]-[0-9][0-9]\"/>" "$metainfo" ||
  fail "the AppStream metadata does not release $version"
grep -q '<image type="source">https://jotterly.example.org/.*\.png</image>' "$metainfo" ||
  fail "the AppStream metadata has no screenshot on the web site"
echo "ok: the installed files"
