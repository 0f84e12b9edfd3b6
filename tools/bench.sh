#!/usr/bin/env bash
# Builds and runs the benchmarks: the screens against the floor program and
# the memory over many menu cycles, the exports against one plain write
# (in a directory of their own, removed afterwards), and each screen's
# conversions.
#   tools/bench.sh [RUNS [CYCLES]]   30 runs and 10,000 cycles unless given
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-30}
cycles=${2:-10000}

source tools/install-packages.sh
InstallBuildDepends pkg.konwerter.bench
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKONWERTER_BENCH=ON >/dev/null
cmake --build build -j"$(nproc)" --target terminal_bench export_bench conversions_bench >/dev/null

build/bench/terminal_bench "$runs" "$cycles"
repository=$PWD
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && "$repository/build/bench/export_bench" 200)
build/bench/conversions_bench
