#!/usr/bin/env bash
# Builds konwerter and starts it. Installs the compiler and CMake first
# where they are missing (Debian).
set -euo pipefail
cd "$(dirname "$0")/.."

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

if ! command -v cmake >/dev/null || ! command -v g++ >/dev/null; then
  as_root apt-get update
  as_root apt-get install -y g++ cmake make
fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target konwerter -j"$(nproc)"
exec ./build/konwerter
