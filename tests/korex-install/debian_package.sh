#!/bin/sh
# debian_package.sh BUILD: builds the Debian package, installs it with
# dpkg -i, runs the programs from the PATH and removes the package again.
# Installing needs root (CI runs as root); elsewhere the test says so and
# ends with status 77, which CTest shows as skipped, never as passed.
build=$1
if [ "$(id -u)" -ne 0 ]; then
  echo "NOT TESTED: installing the Debian package with dpkg -i needs root (CI runs the tests as root)"
  exit 77
fi
for tool in cpack dpkg dpkg-deb dpkg-shlibdeps file; do
  command -v $tool > /dev/null || { echo "$tool is missing (Debian: cmake, dpkg, dpkg-dev, file)"; exit 1; }
done
if dpkg-query -W -f '${Status}' korex 2> /dev/null | grep -q 'ok installed'; then
  echo "a korex package is installed already; remove it (dpkg -r korex) before this test replaces it"
  exit 1
fi
status=0
fail() { echo "$*"; status=1; }
scratch=$(mktemp -d) || exit 2
installed=0
cleanup() {
  if [ $installed -eq 1 ]; then
    dpkg -r korex > "$scratch/remove.log" 2>&1 || { cat "$scratch/remove.log"; status=1; }
  fi
  rm -rf "$scratch"
}
trap 'cleanup; exit $status' EXIT

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch" > "$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; status=1; exit; }
deb=$(ls "$scratch"/korex_*.deb 2> /dev/null | head -n 1)
[ -n "$deb" ] || { cat "$scratch/cpack.log"; fail "no package built"; exit; }

# The dependencies are what the programs link, found by dpkg-shlibdeps.
depends=$(dpkg-deb -f "$deb" Depends)
echo "$depends" | grep -q 'libc6 (>= ' || fail "Depends lacks the C library: '$depends'"
contents=$(dpkg-deb -c "$deb")
for file in ./usr/bin/korex ./usr/bin/rastik ./usr/bin/vectik ./usr/share/korex/default.DOT \
            ./usr/share/korex/DEFAULT.PEN ./usr/share/korex/longley.dta ./usr/share/man/man1/korex.1; do
  echo "$contents" | grep -q " $file\$" || fail "the package lacks $file"
done

# dpkg takes a lock; another installation may hold it for a while.
tries=0
until dpkg -i "$deb" > "$scratch/install.log" 2>&1; do
  tries=$((tries + 1))
  if ! grep -qi 'lock' "$scratch/install.log" || [ $tries -ge 30 ]; then
    cat "$scratch/install.log"; fail "dpkg -i failed"; exit
  fi
  sleep 2
done
installed=1

cd "$scratch" || exit
[ "$(command -v korex)" = /usr/bin/korex ] || fail "korex on the PATH is '$(command -v korex)'"
version=$(korex --version 2> err) || fail "korex --version: status $?"
[ -s err ] && fail "korex --version wrote on standard error: $(cat err)"
[ "$version" = "korex $(dpkg-query -W -f '${Version}' korex)" ] || fail "korex --version: '$version'"
for program in rastik vectik; do
  $program --help > out 2> err || fail "$program --help: status $?"
  [ -s err ] && fail "$program --help wrote on standard error: $(cat err)"
  head -n 1 out | grep -q "^Usage: $program " || fail "$program --help: $(head -n 1 out)"
done
env -u KOREX_HOME rastik , devmap > out 2>&1 || fail "rastik devmap: status $?"
grep -qF '/usr/share/korex\DEFAULT.DOT' out || fail "installed rastik did not find its default device file: $(cat out)"
exit
