#!/usr/bin/env bash
# cmake --install delivers exactly the program and its man page.
set -euo pipefail
build=$1
export TMPDIR=${TMPDIR:-${KONWERTER_TEST_TMPDIR:?}}
mkdir -p "$TMPDIR"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null
installed=$(cd "$work/prefix" && find . -type f | sort)
expected=$'./bin/konwerter\n./share/man/man1/konwerter.1'
[ "$installed" = "$expected" ] || { echo "cmake --install put: $installed"; exit 1; }
