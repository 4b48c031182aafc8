#!/bin/sh
# full_disk.sh KOREX
# save when the disk fills up: a failed "save, replace" must leave the old
# file whole, and no partial file may stay behind. The disk is a small tmpfs
# where one can be mounted (as root); elsewhere a file-size limit makes the
# same writes fail. FULL_DISK_MODE=limit forces the second way.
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

printf '%s\n' 'set obs 3' 'generate int n = _n' 'save old' | "$korex" > "$keep/out" 2>&1
[ -f old.dta ] || fail "the small file was not saved"
cp old.dta "$keep/old.dta"

# 20000 observations of 4 doubles need 640K: far more than the disk holds.
big='set obs 20000
generate double a = _n
generate double b = _n
generate double c = _n
generate double d = _n
save old, replace
save new'
if [ $mounted = yes ]; then
  printf '%s\n' "$big" | "$korex" > "$keep/out" 2>&1
else
  # 256K in blocks of 512 bytes; the signal of an oversized write is ignored
  # so that the write itself fails, as on a full disk.
  (trap '' XFSZ; ulimit -f 512 && printf '%s\n' "$big" | "$korex") > "$keep/out" 2>&1
fi
[ "$(grep -c '^insufficient disk space$' "$keep/out")" = 2 ] || fail "the disk-full message is missing"
[ "$(grep -c '^r(699);$' "$keep/out")" = 2 ] || fail "the return code is not 699"
cmp -s old.dta "$keep/old.dta" || fail "the old file was damaged"
[ "$(ls -A)" = "old.dta" ] || fail "files left behind: $(ls -A)"
exit 0
