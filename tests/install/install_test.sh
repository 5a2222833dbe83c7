#!/usr/bin/env bash
# Installs a build into a fresh prefix and checks what lands there: the program runs --help, and
# man renders its manual page, which names the options and exit codes.
#   install_test.sh CMAKE BUILD_DIR
set -euo pipefail
cmake_command=$1
build=$2

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

fail() {
  echo "install test: $*" >&2
  exit 1
}

"$cmake_command" --install "$build" --prefix "$prefix" >"$prefix/install.log" 2>&1 ||
  { cat "$prefix/install.log" >&2; fail "cmake --install failed"; }

program=$prefix/bin/quellora-dl
page=$prefix/share/man/man1/quellora-dl.1
[[ -x $program ]] || fail "no executable $program"
[[ -f $page ]] || fail "no manual page $page"

help=$("$program" --help) || fail "$program --help exited with $?"
[[ $help == *"--tracks LIST"* ]] || fail "--help of the installed program lacks --tracks"

# MANWIDTH keeps every option line whole; the pager is cat, and no terminal is needed.
rendered=$(LC_ALL=C.UTF-8 MANWIDTH=200 MANPAGER=cat man -l "$page" 2>"$prefix/man.err") ||
  { cat "$prefix/man.err" >&2; fail "man -l $page failed"; }
[[ -s $prefix/man.err ]] && { cat "$prefix/man.err" >&2; fail "man -l $page warned"; }
for text in "quellora-dl - download whole audio albums" --origin --output-dir --jobs --album \
  --index --all --tracks --version "Exit codes" "130" "143"; do
  [[ $rendered == *"$text"* ]] || fail "the rendered manual page lacks \"$text\""
done
echo "install test: bin/quellora-dl and share/man/man1/quellora-dl.1 installed and working"
