#!/bin/sh
# log_files_test.sh KOREX: runs a session that opens, pauses, closes and
# replaces logs, then compares the log files byte for byte (CR LF lines).
korex=$1
scratch=$(mktemp -d) || exit 2
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 2
"$korex" > screen.txt 2>&1 <<'LINES'
log using a
display "one"
log using a
log off
display "unlogged"
log on
display "again"
log close
log close
log on
log using a
log using b, replace noproc
display "two"
quietly display "three"
log close
log using b
log using second.txt, replace
display "three"
log close
LINES
status=0
check() {
  if ! cmp -s "$1" "$2"; then
    echo "$1 differs:"; od -c "$1" | head -20; status=1
  fi
}
printf '\r\n. display "one"\r\none\r\n\r\n. log using a\r\nlog file already open\r\nr(604);\r\n\r\n. log off\r\n\r\n. display "again"\r\nagain\r\n\r\n. log close\r\n' > a.expected
check a.log a.expected
printf 'display "two"\r\nquietly display "three"\r\nlog close\r\n' > b.expected
check b.log b.expected
printf '\r\n. display "three"\r\nthree\r\n\r\n. log close\r\n' > second.expected
check second.txt second.expected
[ -f second.txt.log ] && { echo "an extension was added to second.txt"; status=1; }
# The screen: the refusals with their messages and codes.
for text in 'log file already open' 'No log file open' 'a.log already exists' 'b.log already exists' 'r(602);' 'r(606);'; do
  grep -F -q "$text" screen.txt || { echo "screen lacks: $text"; status=1; }
done
[ "$(grep -c -F 'No log file open' screen.txt)" -eq 2 ] || { echo "expected two 'No log file open'"; status=1; }
exit $status
