#!/bin/sh
# manual_pages.sh MANDIR: each page renders with man -l without a warning
# and has the sections a reader looks for.
status=0
fail() { echo "$*"; status=1; }
command -v man > /dev/null || { echo "man is not installed (Debian: man-db); the pages were not checked"; exit 77; }
err=$(mktemp) || exit 2
trap 'rm -f "$err"' EXIT
for program in korex rastik vectik; do
  page="$1/$program.1"
  out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2> "$err") || fail "$program.1: man failed"
  [ -s "$err" ] && fail "$program.1: $(cat "$err")"
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS ENVIRONMENT FILES 'EXIT STATUS' EXAMPLES 'SEE ALSO'; do
    echo "$out" | grep -q "^$section\$" || fail "$program.1: no section $section"
  done
  echo "$out" | grep -q "^ *$program --help | --version\$" || fail "$program.1: synopsis without --help"
  echo "$out" | grep -q "^ *\\\$ $program" || fail "$program.1: no example session"
done
exit $status
