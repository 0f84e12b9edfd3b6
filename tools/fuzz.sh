#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs them side by side, each
# for SECONDS (default 30), starting from the seed corpus in fuzz/corpus/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
targets=(line_editor validators conversions)

source tools/install-packages.sh
InstallBuildDepends nocheck,pkg.konwerter.fuzz

CXX=clang++-14 cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKONWERTER_FUZZ=ON \
  -DBUILD_TESTING=OFF -DKONWERTER_WERROR=ON >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target "${targets[@]/%/_fuzz}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
declare -A running
for name in "${targets[@]}"; do
  mkdir -p "$work/$name"
  build-fuzz/fuzz/${name}_fuzz -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$work/$name-" "$work/$name" "fuzz/corpus/$name" >"$work/$name.log" 2>&1 &
  running[$name]=$!
done
faults=0
for name in "${targets[@]}"; do
  log=$work/$name.log
  if ! wait "${running[$name]}"; then
    tail -40 "$log"
    echo "fuzz target $name found a fault"
    faults=1
    continue
  fi
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$')
  echo "fuzz target $name: $runs inputs in $seconds s, no fault"
done
exit "$faults"
