#!/usr/bin/env bash
# CMake configures the program from the source tree without debian/; stops
# in the source tree itself; and where a test need is missing, leaves out
# every test with a warning that names it, or stops with that name where
# -DBUILD_TESTING=ON asks for the tests.
set -euo pipefail
source_dir=$1
export TMPDIR=${TMPDIR:-${KONWERTER_TEST_TMPDIR:?}}
mkdir -p "$TMPDIR"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset CMAKE_GENERATOR
fail() { echo "$1:"; cat "$work/log"; exit 1; }

# The tree less debian/, .git and every build folder in it.
mkdir "$work/tree"
tar -C "$source_dir" --exclude=./debian --exclude=./.git --exclude-tag-all=CMakeCache.txt -cf - . |
  tar -xf - -C "$work/tree"
cmake -S "$work/tree" -B "$work/plain" -DBUILD_TESTING=OFF >"$work/log" 2>&1 || fail "no configuration without debian/"

if (cd "$work/tree" && cmake . >"$work/log" 2>&1); then fail "a configuration in the source tree went on"; fi
grep -q "builds in a folder of its own" "$work/log" || fail "an in-source configuration stopped without its message"

# pkg-config finds no libvterm where it looks in no folder.
export PKG_CONFIG_LIBDIR=$work/no-packages
if cmake -S "$source_dir" -B "$work/asked" -DBUILD_TESTING=ON >"$work/log" 2>&1; then
  fail "-DBUILD_TESTING=ON without libvterm-dev configured"
fi
grep -q "the tests need libvterm-dev" "$work/log" || fail "the stop does not name libvterm-dev"
cmake -S "$source_dir" -B "$work/default" >"$work/log" 2>&1 || fail "the default configuration failed"
grep -q "No test is built: the tests need libvterm-dev" "$work/log" || fail "no warning names libvterm-dev"
tests=$(ctest --test-dir "$work/default" -N | sed -n 's/^Total Tests: //p')
[ "$tests" = 0 ] || { echo "$tests tests are left where a need is missing"; exit 1; }
