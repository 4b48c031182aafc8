#!/bin/sh
# full_disk.sh KOREX KEPT SMALL BIG
# A command that meets a full disk: SMALL (a file of command lines) writes the
# file KEPT; BIG then writes far more than the disk holds, twice, each command
# replacing or creating a file. Both must fail with "insufficient disk space"
# (699), KEPT must stay whole and no partial file may stay behind. The disk is
# a small tmpfs where one can be mounted (as root); elsewhere a file-size
# limit makes the same writes fail. FULL_DISK_MODE=limit forces the second way.
korex=$1 kept=$2 small=$3 big=$4
disk=$(mktemp -d) || exit 2
keep=$(mktemp -d) || exit 2
mounted=no
trap 'cd /; [ $mounted = yes ] && umount "$disk"; rm -rf "$disk" "$keep"' EXIT
if [ "${FULL_DISK_MODE:-}" != limit ] && mount -t tmpfs -o size=256k tmpfs "$disk" 2>/dev/null; then
  mounted=yes
fi
cd "$disk" || exit 2
fail() { echo "$1"; cat "$keep/out"; exit 1; }

"$korex" < "$small" > "$keep/out" 2>&1
[ -f "$kept" ] || fail "the small file was not written"
cp "$kept" "$keep/kept"

if [ $mounted = yes ]; then
  "$korex" < "$big" > "$keep/out" 2>&1
else
  # 256K in blocks of 512 bytes; the signal of an oversized write is ignored
  # so that the write itself fails, as on a full disk.
  (trap '' XFSZ; ulimit -f 512 && "$korex" < "$big") > "$keep/out" 2>&1
fi
[ "$(grep -c '^insufficient disk space$' "$keep/out")" = 2 ] || fail "the disk-full message is missing"
[ "$(grep -c '^r(699);$' "$keep/out")" = 2 ] || fail "the return code is not 699"
cmp -s "$kept" "$keep/kept" || fail "the old file was damaged"
[ "$(ls -A)" = "$kept" ] || fail "files left behind: $(ls -A)"
exit 0
