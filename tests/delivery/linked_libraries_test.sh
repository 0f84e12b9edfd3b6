#!/usr/bin/env bash
# The libraries the program needs at start. With the C++ runtime and the
# unwinder linked in, the C library is the only one besides the loader;
# without, the system's shared C++ runtime is one of them.
set -euo pipefail
program=$1
runtime_linked_in=$2
needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' | sort)
loader=$(readelf -l "$program" | sed -n 's/.*Requesting program interpreter: \(.*\)\]$/\1/p')
if [ "$runtime_linked_in" = ON ]; then
  others=$(grep -v -x -F -e libc.so.6 -e "${loader##*/}" <<<"$needed" || true)
  [ -z "$others" ] || { echo "besides the C library and the loader, the program needs: $others"; exit 1; }
  grep -x -F libc.so.6 <<<"$needed" >/dev/null || { echo "the program needs no libc.so.6: $needed"; exit 1; }
else
  grep -x -F libstdc++.so.6 <<<"$needed" >/dev/null || { echo "the program needs no libstdc++.so.6: $needed"; exit 1; }
fi
