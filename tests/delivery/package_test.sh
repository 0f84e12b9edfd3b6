#!/usr/bin/env bash
# cmake --install and the Debian package both deliver exactly the program
# and its man page.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null
installed=$(cd "$work/prefix" && find . -type f | sort)
expected=$'./bin/konwerter\n./share/man/man1/konwerter.1'
[ "$installed" = "$expected" ] || { echo "cmake --install put: $installed"; exit 1; }

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" >/dev/null)
deb=$(ls "$work"/konwerter_*.deb)
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
expected=$'./usr/bin/konwerter\n./usr/share/man/man1/konwerter.1'
[ "$files" = "$expected" ] || { echo "the package holds: $files"; exit 1; }
dpkg-deb -f "$deb" Package | grep -qx konwerter
dpkg-deb -f "$deb" Description | grep -q "konwersja liczb 16-bitowych"
dpkg-deb -f "$deb" Depends | grep -q libc6
