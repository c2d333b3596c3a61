#!/usr/bin/env bash
# The installed manual page reads without a warning and tells of every
# command and option; bash-completion, with the installed completion,
# completes the commands, their options and the files each one takes.
#
#   manual_and_completion.sh <install prefix>
set -euo pipefail

prefix="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAILED: $*" >&2
  exit 1
}
skip() {
  echo "SKIPPED: $*"
  exit 77
}

command -v man >/dev/null || skip "man is not installed (Debian package man-db)"
[ -f /usr/share/bash-completion/bash_completion ] || skip "bash-completion is not installed"

page="$prefix/share/man/man1/jotterly.1"
mkdir "$work/manual"
MANWIDTH=80 LC_ALL=C.UTF-8 MANPAGER=cat man --warnings -E UTF-8 -l "$page" >"$work/manual/page" 2>"$work/manual/warnings" ||
  fail "man could not show $page: $(cat "$work/manual/warnings")"
[ ! -s "$work/manual/warnings" ] || fail "the manual page has warnings: $(cat "$work/manual/warnings")"
for part in "jotterly list" "jotterly show" "jotterly add" "jotterly find" "jotterly export" "jotterly import" \
  --new-note --json --title --replace-unencodable --format "EXIT STATUS"; do
  grep -q -F -- "$part" "$work/manual/page" || fail "the manual page does not tell of $part"
done
grep -q "Jotterly $(env -u DISPLAY "$prefix/bin/jotterly" --version | cut -d' ' -f2)" "$work/manual/page" ||
  fail "the manual page does not name the program's version"
echo "ok: the manual page"

mkdir "$work/files"
cd "$work/files"
mkdir folder
: >notes.jtf
: >other.txt
printf 'first\n' | "$prefix/bin/jotterly" add notes.jtf >/dev/null 2>&1
printf 'second\n' | "$prefix/bin/jotterly" add notes.jtf >/dev/null 2>&1

# What bash offers for the words given, the last being completed; sorted.
completions() {
  env PATH="$prefix/bin:$PATH" bash --norc --noprofile -c '
    source /usr/share/bash-completion/bash_completion
    source "$0"
    COMP_WORDS=("${@}")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="${COMP_WORDS[*]}"
    COMP_POINT=${#COMP_LINE}
    _jotterly jotterly "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort
  ' "$prefix/share/bash-completion/completions/jotterly" "$@"
}

expect() {
  local expected="$1"
  shift
  local got
  got=$(completions jotterly "$@" | tr '\n' ' ' | sed 's/ $//')
  [ "$got" = "$expected" ] || fail "jotterly $* <Tab> offers '$got', not '$expected'"
}

expect "add export find folder import list notes.jtf show" ""
expect "list" "l"
expect "--help --new-note --version" "--"
expect "folder notes.jtf" "--new-note" ""
expect "folder notes.jtf" "list" ""
expect "--help --json" "find" "notes.jtf" "-"
expect "--help --replace-unencodable --title" "add" "notes.jtf" "--"
expect "" "add" "notes.jtf" "--title" ""
expect "1 2" "show" "notes.jtf" ""
expect "folder" "export" "notes.jtf" ""
expect "html md txt" "export" "notes.jtf" "folder" "--format" ""
expect "folder notes.jtf other.txt" "import" "notes.jtf" ""
echo "ok: bash completion"
