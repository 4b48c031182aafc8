#!/bin/sh
# standard_options.sh KOREX RASTIK VECTIK: --help and --version answer on
# standard output with status 0 and nothing on standard error; a write error
# is not passed off as success; near misses keep their old meaning.
status=0
fail() { echo "$*"; status=1; }
scratch=$(mktemp -d) || exit 2
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 2

for program in "$1" "$2" "$3"; do
  name=$(basename "$program")
  for option in --help --version; do
    "$program" "$option" > out 2> err < /dev/null; rc=$?
    [ $rc -eq 0 ] || fail "$name $option: status $rc"
    [ -s err ] && fail "$name $option wrote on standard error: $(cat err)"
    long=$(awk 'length > 79' out)
    [ -z "$long" ] || fail "$name $option: lines wider than 79 columns: $long"
    case $option in
      --help) expected="Usage: $name " ;;
      --version) expected="$name " ;;
    esac
    head -n 1 out | grep -q "^$expected" || fail "$name $option: first line '$(head -n 1 out)'"
  done
  # Version lines name the release of the package too.
  [ "$(wc -l < out)" -eq 1 ] || fail "$name --version: not one line"
  if "$program" --help > /dev/full 2> err; then
    fail "$name --help into a full disk: status 0"
  fi
  [ -s err ] || fail "$name --help into a full disk: no message"
done
"$2" --help | grep -q 'devfile' || fail "rastik --help does not list its options"
"$3" --help | grep -q 'KOREXLOC' || fail "vectik --help does not name KOREXLOC"
"$1" --help | grep -q 'KOREX_HOME' || fail "korex --help does not name KOREX_HOME"

# Only the two exact words are new: anything else is still a first command
# or a graph file.
out=$("$1" --Help < /dev/null 2>&1)
echo "$out" | grep -q 'unrecognized command' || fail "korex --Help: $out"
"$2" --helpme > out 2>&1; rc=$?
grep -q 'Unable to open input file: .*--HELPME.GPH' out || fail "rastik --helpme: $(cat out)"
[ $rc -eq 31 ] || fail "rastik --helpme: status $rc"
"$3" /Dx --help > out 2>&1; rc=$?
[ $rc -eq 45 ] || fail "vectik /Dx --help: status $rc, $(cat out)"
exit $status
