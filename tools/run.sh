#!/usr/bin/env bash
# Builds konwerter in the clone and starts it in the directory this was
# started from, where its tables go. Installs the build's needs first where
# they are missing (Debian: debian/control's Build-Depends without the
# tests'), and a first build leaves the tests out (tools/test.sh turns them
# on).
set -euo pipefail
here=$PWD
repository=$(cd "$(dirname "$0")/.." && pwd)
cd "$repository"

source tools/install-packages.sh
InstallBuildDepends nocheck
[ -f build/CMakeCache.txt ] || cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
cmake --build build --target konwerter -j"$(nproc)"
cd "$here"
exec "$repository/build/konwerter"
