#!/usr/bin/env bash
# Checks the include lines of src/ (tools/check-includes.sh), installs what
# the tests need (Debian: debian/control's Build-Depends with the package
# check and the benchmarks), builds and runs every test, with every compiler
# warning an error.
#   tools/test.sh             the normal build
#   tools/test.sh --sanitize  the same tests built with AddressSanitizer and
#                             UndefinedBehaviorSanitizer
set -euo pipefail
cd "$(dirname "$0")/.."
tools/check-includes.sh

source tools/install-packages.sh
InstallBuildDepends pkg.konwerter.lint,pkg.konwerter.bench

build=build
options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DKONWERTER_BENCH=ON -DKONWERTER_WERROR=ON)
if [ "${1:-}" = "--sanitize" ]; then
  build=build-sanitize
  options+=(-DKONWERTER_SANITIZE=ON)
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fi
cmake -S . -B "$build" "${options[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
