#!/usr/bin/env bash
# Installs what the tests need (Debian), builds and runs every test.
#   tools/test.sh             the normal build
#   tools/test.sh --sanitize  the same tests built with AddressSanitizer and
#                             UndefinedBehaviorSanitizer
set -euo pipefail
cd "$(dirname "$0")/.."

source tools/install-packages.sh
InstallPackages g++ cmake make pkg-config dpkg-dev binutils file groff-base man-db lintian valgrind \
  libgtest-dev libgmock-dev libvterm-dev libbenchmark-dev

build=build
options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DKONWERTER_BENCH=ON)
if [ "${1:-}" = "--sanitize" ]; then
  build=build-sanitize
  options+=(-DKONWERTER_SANITIZE=ON)
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fi
cmake -S . -B "$build" "${options[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
