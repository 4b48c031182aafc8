#!/bin/sh
# installed_tree.sh BUILD SOURCE: installs the build into a scratch DESTDIR and runs
# the installed programs from another folder, with nothing of the build
# folder on PATH: they must find their files in <prefix>/share/korex.
build=$1 source=$2
status=0
fail() { echo "$*"; status=1; }
scratch=$(mktemp -d) || exit 2
trap 'rm -rf "$scratch"' EXIT

DESTDIR="$scratch/stage" cmake --install "$build" --prefix /usr/local > "$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log"; exit 1; }
root="$scratch/stage/usr/local"
share="$root/share/korex"
for file in bin/korex bin/rastik bin/vectik share/korex/default.DOT share/korex/EPSON9.DOT \
            share/korex/DEFAULT.PEN share/korex/HPGL.PEN share/korex/PSCRIPT.PLF \
            share/korex/longley.dta share/korex/longley.do share/korex/sample.gph \
            share/man/man1/korex.1 share/man/man1/rastik.1 share/man/man1/vectik.1; do
  [ -f "$root/$file" ] || fail "not installed: $file"
done
for file in korex.hlp KOREX.MNU; do
  if [ -f "$build/$file" ] && [ ! -f "$share/$file" ]; then fail "not installed: share/korex/$file"; fi
done
[ -x "$root/bin/korex" ] || fail "bin/korex is not executable"

mkdir "$scratch/work" && cd "$scratch/work" || exit 2
run() { env -u KOREX_HOME -u KOREXLOC PATH=/usr/bin:/bin "$@"; }

# The example data, used by name from another folder.
out=$(printf 'use %s/longley\nsummarize employed\n' "$share" | run "$root/bin/korex" 2>&1)
echo "$out" | grep -qF '(US economy 1947-1962 (Longley))' || fail "use of the example data: $out"
echo "$out" | grep -q '^ *employed | *16 ' || fail "summarize after use: $out"
echo "$out" | grep -q '^r(' && fail "korex reported an error: $out"

# The help file, found through the home folder.
if [ -f "$build/korex.hlp" ]; then
  out=$(printf 'help regress\n' | run "$root/bin/korex" 2>&1)
  echo "$out" | grep -q '^r(' && fail "help regress failed: $out"
  # A line of the topic's source, without its highlight marks.
  line=$(grep -v '^\.' "$source/data/help/regress.txt" 2>/dev/null | tr -d '^' | sed 's/^ *//' | grep -m 1 '[a-z]' | cut -c 1-24)
  [ -n "$line" ] || line=regress
  [ "$(echo "$out" | grep -cF "$line")" -ge 1 ] && [ "$(echo "$out" | wc -l)" -ge 4 ] ||
    fail "help regress shows no topic: $out"
else
  echo "NOTE: no korex.hlp in $build (the help compiler is not built); the 'help regress' check was not run"
fi

# rastik's default device file and vectik's default description.
cp "$share/sample.gph" graph.gph
run "$root/bin/rastik" , devmap > out 2>&1 || fail "rastik devmap: status $?, $(cat out)"
grep -qF "$share\\DEFAULT.DOT" out || fail "rastik did not take default.DOT from share/korex: $(cat out)"
run "$root/bin/rastik" /Oprinted graph > out 2>&1 || fail "rastik graph: status $?, $(cat out)"
[ -s PRINTED.SIX ] || fail "rastik wrote no PRINTED.SIX: $(cat out)"
run "$root/bin/vectik" /Ostdout graph > plot.ps 2> out || fail "vectik graph: status $?, $(cat out)"
head -c 4 plot.ps | grep -q '^%!PS' || fail "vectik did not plot with DEFAULT.PEN: $(cat out)"
run "$root/bin/vectik" /DHPGL /Ostdout graph > plot.hgl 2> out || fail "vectik /DHPGL: status $?, $(cat out)"
grep -q 'IN;' plot.hgl || fail "vectik /DHPGL did not find HPGL.PEN: $(cat out)"
exit $status
