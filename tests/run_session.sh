#!/bin/sh
# run_session.sh KOREX INPUT EXPECTED [FIXTURES]
# Runs korex in batch on INPUT in a scratch folder and compares what it shows
# from the first prompt on with EXPECTED, byte for byte. The start-up options
# of a test, if any, are in <name>.args beside its input.
korex=$1 input=$2 expected=$3 fixtures=$4
options=
[ -f "${input%.in}.args" ] && options=$(cat "${input%.in}.args")
scratch=$(mktemp -d) || exit 2
trap 'rm -rf "$scratch"' EXIT
[ -n "$fixtures" ] && [ -d "$fixtures" ] && cp -R "$fixtures"/. "$scratch"/
cd "$scratch" || exit 2
# shellcheck disable=SC2086
"$korex" $options < "$input" > actual.raw 2>&1
status=$?
# Drop the banner: everything before the first line that begins with ". ".
awk 'found || /^\. / { found = 1; print }' actual.raw > actual.out
if ! cmp -s actual.out "$expected"; then
  diff -u "$expected" actual.out | head -80
  exit 1
fi
if [ "$status" -ne 0 ]; then
  echo "korex exited with status $status"
  exit 1
fi
