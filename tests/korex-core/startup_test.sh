#!/bin/sh
# startup_test.sh KOREX: start-up options, their refusal, the memory lines of
# the banner and the first command taken from the command line.
korex=$1
status=0
fail() { echo "$*"; status=1; }

for bad in /Q /G0 /G10 /Gx /Ox /O /Xy /MPZ3 /MKT-1 /M2; do
  out=$("$korex" $bad < /dev/null 2>&1); rc=$?
  [ "$out" = "Invalid option(s)." ] || fail "$bad: got '$out'"
  [ $rc -ne 0 ] || fail "$bad: status 0"
done

# The EMS line of the banner follows the memory options.
ems_line() { "$korex" "$@" < /dev/null | grep -F 'EMS support included' ; }
[ "$(ems_line)" = "     (EMS support included: 6656K)" ] || fail "default EMS: $(ems_line)"
[ "$(ems_line /MPU20)" = "     (EMS support included: 320K)" ] || fail "/MPU20: $(ems_line /MPU20)"
[ "$(ems_line /mku1000)" = "     (EMS support included: 1008K)" ] || fail "/mku1000: $(ems_line /mku1000)"
[ -z "$(ems_line /M)" ] || fail "/M still uses EMS"
[ -z "$(ems_line /M0)" ] || fail "/M0 still uses EMS"
[ -z "$(ems_line /MKU100)" ] || fail "/MKU100: 7 pages are below the minimum"
[ -z "$(ems_line /MPT500)" ] || fail "/MPT500: a minimum above the maximum"
[ "$(ems_line /M /M1)" = "     (EMS support included: 6656K)" ] || fail "/M1 after /M"
"$korex" /G3 /O5000 /X < /dev/null > /dev/null || fail "valid options refused"

# The banner, then the first command from the remaining arguments. Without
# a menu file (an empty home folder) the modules line says none.
empty_home=$(mktemp -d) || exit 2
trap 'rm -rf "$empty_home"' EXIT
export KOREX_HOME="$empty_home"
expected=$(printf '%s\n' 'Statistics/Data Analysis' 'Expansion Modules Attached:' '     (none)' '' \
  '     (8087 support included)' '     (EMS support included: 6656K)' '' '3 x' '')
got=$("$korex" display 1+2 '"' x < /dev/null | sed -n '/^Statistics/,$p')
[ "$got" = "$expected" ] || fail "first command: got
$got"

# A menu file in the current folder: its text when the signature holds, even
# in a file shorter than the header; "(none)" when it does not.
modules_line() { (cd "$empty_home" && "$korex" < /dev/null | sed -n '/^Expansion Modules Attached:$/{n;p;}'); }
printf 'ZMXP\005Short menus\000' > "$empty_home/KOREX.MNU"
[ "$(modules_line)" = "Short menus" ] || fail "short menu file: '$(modules_line)'"
printf 'ZMXP\006Short menus\000' > "$empty_home/KOREX.MNU"
[ "$(modules_line)" = "     (none)" ] || fail "wrong form byte: '$(modules_line)'"
rm -f "$empty_home/KOREX.MNU"

# The menu file found in the home folder: its text follows the modules line.
unset KOREX_HOME
menu_line=$("$korex" < /dev/null | sed -n '/^Expansion Modules Attached:$/{n;p;}')
[ "$menu_line" = "     Menus (type menu or press F10)" ] || fail "menu file line: '$menu_line'"
exit $status
