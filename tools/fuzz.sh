#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for SECONDS
# (default 30), starting from the seed corpus in fuzz/corpus/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}

source tools/install-packages.sh
InstallPackages g++ clang-14 libclang-rt-14-dev cmake make

CXX=clang++-14 cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKONWERTER_FUZZ=ON >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target line_editor_fuzz validators_fuzz conversions_fuzz

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for name in line_editor validators conversions; do
  mkdir -p "$work/$name"
  log="$work/$name.log"
  if ! build-fuzz/fuzz/${name}_fuzz -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$work/$name-" "$work/$name" "fuzz/corpus/$name" >"$log" 2>&1; then
    tail -40 "$log"
    echo "fuzz target $name found a fault"
    exit 1
  fi
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$')
  echo "fuzz target $name: $runs inputs in $seconds s, no fault"
done
