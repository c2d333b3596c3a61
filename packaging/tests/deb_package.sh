#!/usr/bin/env bash
# The Debian package, built by CPack into a scratch folder and looked at with
# dpkg-deb only (nothing is installed on this machine): its name and version,
# the run-time dependencies dpkg-shlibdeps found plus the fonts, the files of
# installed-files.txt under /usr owned by root, and a stripped program that
# keeps nothing of the build tree.
#
#   deb_package.sh <build folder> <source folder> <version>
set -euo pipefail

build_dir="$1"
source_dir="$2"
version="$3"
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

if ! cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  fail "cpack -G DEB failed"
fi
deb="$work/out/jotterly_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no $(basename "$deb") (found: $(ls "$work/out"))"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = jotterly ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)'"
[ -n "$(field Maintainer)" ] && [ -n "$(field Description)" ] || fail "no Maintainer or Description"
depends=$(field Depends)
echo "Depends: $depends"
packages=$(sed -e "s/ ([^)]*)//g" -e "s/, /\n/g" <<<"$depends")
for needed in fonts-liberation2 libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6printsupport6 libqt6svg6 qt6-qpa-plugins libhunspell-1.7-0; do
  grep -q -x -F "$needed" <<<"$packages" || fail "Depends lacks $needed"
done
# Spell checking works out of the box with a dictionary, any will do.
grep -q -F "hunspell-en-us | hunspell-dictionary" <<<"$(field Recommends)" || fail "Recommends lacks a dictionary: '$(field Recommends)'"

recommends=$(field Recommends)
grep -q -w "qt6-wayland" <<<"$recommends" || fail "Recommends lacks qt6-wayland: '$recommends'"

# Every file under /usr, owned by root, exactly the installed files.
dpkg-deb -c "$deb" >"$work/contents"
if grep -v -E '^[-dl]\S+ root/root .* \./usr/' "$work/contents"; then
  fail "entries outside ./usr or not owned by root"
fi
if ! diff -u <(sed 's|^|./usr/|' "$here/installed-files.txt") \
    <(awk '$1 ~ /^-/ { print $NF }' "$work/contents" | LC_ALL=C sort); then
  fail "the package's files differ from installed-files.txt"
fi

dpkg-deb -x "$deb" "$work/root"
program="$work/root/usr/bin/jotterly"
for binary in "$program" "$work/root/usr/lib/jotterly/jotterly-window.so"; do
  if readelf -S "$binary" | grep -q '\.debug_'; then fail "$(basename "$binary") is not stripped"; fi
  if readelf -d "$binary" | grep -E 'RPATH|RUNPATH'; then fail "$(basename "$binary") has a library search path"; fi
done
for tree in "$source_dir" "$build_dir"; do
  if grep -r -l -F "$tree" "$work/root"; then fail "packaged files name $tree"; fi
done
[ "$(env -u DISPLAY "$program" --version)" = "Jotterly $version" ] || fail "the packaged program's --version"
echo "ok: $(basename "$deb")"
