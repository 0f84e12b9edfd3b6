#!/usr/bin/env bash
# Builds konwerter and starts it. Installs the compiler and CMake first
# where they are missing (Debian).
set -euo pipefail
cd "$(dirname "$0")/.."

source tools/install-packages.sh
InstallPackages g++ cmake make
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target konwerter -j"$(nproc)"
exec ./build/konwerter
