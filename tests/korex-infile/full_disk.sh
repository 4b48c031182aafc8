#!/bin/sh
# full_disk.sh KOREX
# outfile when the disk fills up: a failed "outfile, replace" keeps the old
# file whole and leaves no partial file behind. A small tmpfs where one can
# be mounted (as root), else a file-size limit (FULL_DISK_MODE=limit forces it).
korex=$1
disk=$(mktemp -d) || exit 2
keep=$(mktemp -d) || exit 2
mounted=no
trap 'cd /; [ $mounted = yes ] && umount "$disk"; rm -rf "$disk" "$keep"' EXIT
if [ "${FULL_DISK_MODE:-}" != limit ] && mount -t tmpfs -o size=256k tmpfs "$disk" 2>/dev/null; then
  mounted=yes
fi
cd "$disk" || exit 2
fail() { echo "$1"; cat "$keep/out"; exit 1; }

printf '%s\n' 'set obs 3' 'generate n = _n' 'outfile using old' | "$korex" > "$keep/out" 2>&1
[ -f old.raw ] || fail "the small file was not written"
cp old.raw "$keep/old.raw"

# 20000 lines of four 10-digit numbers: far more than the disk holds.
big='set obs 20000
generate double a = _n * 1000003
generate double b = a
generate double c = a
generate double d = a
outfile using old, replace
outfile using new, dictionary'
if [ $mounted = yes ]; then
  printf '%s\n' "$big" | "$korex" > "$keep/out" 2>&1
else
  (trap '' XFSZ; ulimit -f 512 && printf '%s\n' "$big" | "$korex") > "$keep/out" 2>&1
fi
[ "$(grep -c '^insufficient disk space$' "$keep/out")" = 2 ] || fail "the disk-full message is missing"
[ "$(grep -c '^r(699);$' "$keep/out")" = 2 ] || fail "the return code is not 699"
cmp -s old.raw "$keep/old.raw" || fail "the old file was damaged"
[ "$(ls -A)" = "old.raw" ] || fail "files left behind: $(ls -A)"
exit 0
