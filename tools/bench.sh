#!/usr/bin/env bash
# Builds and runs the benchmarks: the screens against the floor program and
# the memory over many menu cycles; the start and the memory at the menu of
# the floor, the program and the Debian package's program (built here with
# tools/package.sh, without its tests, into build/bench-package/), in turn;
# the exports against one plain write (in a directory of their own, removed
# afterwards); and each screen's conversions.
#   tools/bench.sh [RUNS [CYCLES [STARTS]]]   30 runs, 10,000 cycles and 3
#                                             rounds of 300 starts unless given
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-30}
cycles=${2:-10000}
starts=${3:-300}

source tools/install-packages.sh
InstallBuildDepends pkg.konwerter.bench
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKONWERTER_BENCH=ON >/dev/null
cmake --build build -j"$(nproc)" --target terminal_bench export_bench conversions_bench >/dev/null

repository=$PWD
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rm -rf build/bench-package
KONWERTER_PACKAGE_DIR=build/bench-package DEB_BUILD_OPTIONS=nocheck tools/package.sh >/dev/null
dpkg-deb -x build/bench-package/konwerter_*.deb "$work/package"
build/bench/terminal_bench "$runs" "$cycles" "$work/package/usr/bin/konwerter" "$starts"
mkdir "$work/export"
(cd "$work/export" && "$repository/build/bench/export_bench" 200)
build/bench/conversions_bench
