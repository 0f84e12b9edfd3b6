#!/usr/bin/env bash
# Builds konwerter in the clone and starts it in the directory this was
# started from, where its tables go. Installs the compiler and CMake first
# where they are missing (Debian).
set -euo pipefail
here=$PWD
repository=$(cd "$(dirname "$0")/.." && pwd)
cd "$repository"

source tools/install-packages.sh
InstallPackages g++ cmake make
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target konwerter -j"$(nproc)"
cd "$here"
exec "$repository/build/konwerter"
