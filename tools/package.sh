#!/usr/bin/env bash
# Builds the Debian package into build/package/.
#   tools/package.sh            build it
#   tools/package.sh --install  build it, install it with dpkg -i, check the
#                               installed files, and remove it again (root)
set -euo pipefail
cd "$(dirname "$0")/.."

source tools/install-packages.sh
InstallPackages g++ cmake make dpkg-dev file man-db
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target konwerter -j"$(nproc)"
mkdir -p build/package
(cd build/package && cpack -G DEB --config ../CPackConfig.cmake >/dev/null)
deb=$(ls build/package/konwerter_*.deb)
echo "$deb"

if [ "${1:-}" = "--install" ]; then
  dpkg -i "$deb"
  test -x /usr/bin/konwerter
  if grep -rqs 'path-exclude.*/usr/share/man' /etc/dpkg/dpkg.cfg.d; then
    echo "this machine's dpkg leaves man pages out: the man page check is skipped"
  else
    man -w konwerter | grep -q /usr/share/man/man1/konwerter.1
  fi
  dpkg -L konwerter | grep -qx /usr/bin/konwerter
  dpkg -r konwerter
  test ! -e /usr/bin/konwerter
  echo "the package installs and removes cleanly"
fi
