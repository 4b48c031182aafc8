#!/bin/sh
# full_disk.sh KOREX
# save on a file system that really fills up: a failed "save, replace" must
# leave the old file whole, and no partial file may stay behind. Needs the
# right to mount a small tmpfs; exits 77 (skipped) where that is refused.
korex=$1
disk=$(mktemp -d) || exit 2
keep=$(mktemp -d) || exit 2
trap 'cd /; umount "$disk" 2>/dev/null; rm -rf "$disk" "$keep"' EXIT
if ! mount -t tmpfs -o size=256k tmpfs "$disk" 2>/dev/null; then
  echo "no small tmpfs can be mounted here; skipped"
  exit 77
fi
cd "$disk" || exit 2
fail() { echo "$1"; cat "$keep/out"; exit 1; }

printf '%s\n' 'set obs 3' 'generate int n = _n' 'save old' | "$korex" > "$keep/out" 2>&1
[ -f old.dta ] || fail "the small file was not saved"
cp old.dta "$keep/old.dta"

# 20000 observations of 4 doubles need 640K: far more than the disk holds.
printf '%s\n' 'set obs 20000' 'generate double a = _n' 'generate double b = _n' \
  'generate double c = _n' 'generate double d = _n' 'save old, replace' 'save new' \
  | "$korex" > "$keep/out" 2>&1
[ "$(grep -c '^insufficient disk space$' "$keep/out")" = 2 ] || fail "the disk-full message is missing"
[ "$(grep -c '^r(699);$' "$keep/out")" = 2 ] || fail "the return code is not 699"
cmp -s old.dta "$keep/old.dta" || fail "the old file was damaged"
[ "$(ls -A)" = "old.dta" ] || fail "files left behind: $(ls -A)"
exit 0
