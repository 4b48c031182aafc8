#!/bin/sh
# The Debian packages the build and every test need: the one list that
# `make test` and CI install from.
#
#   tools/packages.sh          prints the list
#   tools/packages.sh missing  prints those not installed
#   tools/packages.sh ensure   installs the missing ones when run as root;
#                              otherwise names them with the command that
#                              installs them and fails
set -e

PACKAGES="
cmake make g++ clang libclang-rt-14-dev
libgtest-dev libbenchmark-dev
python3 python3-numpy python3-scipy
r-base-core r-cran-car r-cran-psych r-cran-survival
imagemagick ghostscript hp2xx librsvg2-bin
libpng-dev
dpkg-dev file man-db
"

missing() {
  for p in $PACKAGES; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    case "$status" in
      *" installed") ;;
      *) echo "$p" ;;
    esac
  done
}

case "${1:-list}" in
  list)
    echo $PACKAGES
    ;;
  missing)
    missing
    ;;
  ensure)
    if ! command -v dpkg-query > /dev/null 2>&1; then
      echo "tools/packages.sh: no dpkg-query here; the tests need these Debian packages:" >&2
      echo "  $(echo $PACKAGES)" >&2
      exit 1
    fi
    need=$(missing | tr '\n' ' ')
    [ -z "$need" ] && exit 0
    if [ "$(id -u)" -eq 0 ]; then
      echo "Installing what the tests need: $need"
      export DEBIAN_FRONTEND=noninteractive
      apt-get install -y -qq --no-install-recommends $need > /dev/null ||
        { apt-get update -qq && apt-get install -y -qq --no-install-recommends $need > /dev/null; }
    else
      echo "The tests need packages that are not installed: $need" >&2
      echo "Install them with:" >&2
      echo "  sudo apt-get install -y --no-install-recommends $need" >&2
      exit 1
    fi
    ;;
  *)
    echo "usage: tools/packages.sh [list | missing | ensure]" >&2
    exit 2
    ;;
esac
