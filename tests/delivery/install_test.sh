#!/usr/bin/env bash
# cmake --install delivers exactly the program, the English man page and its
# Polish translation, README.md, NEWS and LICENSE (left out where the build
# says so, as the Debian package's does), in the GNU folders. A
# project that adds konwerter with add_subdirectory installs nothing of it,
# unless it sets KONWERTER_INSTALL: then konwerter's files go into the
# folders the parent chose, its documents into a folder of konwerter's own.
set -euo pipefail
source_dir=$1
build=$2
license_installed=$3
export TMPDIR=${TMPDIR:-${KONWERTER_TEST_TMPDIR:?}}
mkdir -p "$TMPDIR"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset CMAKE_GENERATOR
fail() { echo "$1"; [ ! -f "$work/log" ] || cat "$work/log"; exit 1; }

# expect_installed PREFIX [INSTALLED SOURCE]...: the files under PREFIX are
# exactly the INSTALLED ones, each a copy of its SOURCE, a path in the tree
# or an absolute one (the program, "-", is only looked for).
expect_installed() {
  local prefix=$1 expected=() installed
  shift
  while [ $# -gt 0 ]; do
    expected+=("./$1")
    case $2 in
      -) ;;
      /*) cmp "$2" "$prefix/$1" || fail "$1 is not a copy of $2" ;;
      *) cmp "$source_dir/$2" "$prefix/$1" || fail "$1 is not a copy of $2" ;;
    esac
    shift 2
  done
  installed=$(cd "$prefix" && find . -type f | sort)
  [ "$installed" = "$(printf '%s\n' "${expected[@]}" | sort)" ] || fail "cmake --install put: $installed"
}

cmake --install "$build" --prefix "$work/prefix" >"$work/log" 2>&1 || fail "cmake --install failed"
license=()
[ "$license_installed" = OFF ] || license=(share/doc/konwerter/LICENSE LICENSE)
expect_installed "$work/prefix" bin/konwerter - share/man/man1/konwerter.1 doc/konwerter.1 \
  share/man/pl/man1/konwerter.1 doc/konwerter.pl.1 share/doc/konwerter/README.md README.md \
  share/doc/konwerter/NEWS NEWS "${license[@]}"
[ -x "$work/prefix/bin/konwerter" ] || fail "the installed program cannot be run"

# A parent project with its own installed file and README, and a copy of
# the tree less debian/, .git and every build folder in it.
parent=$work/parent
mkdir -p "$parent/konwerter"
tar -C "$source_dir" --exclude=./debian --exclude=./.git --exclude-tag-all=CMakeCache.txt -cf - . |
  tar -xf - -C "$parent/konwerter"
echo "the parent's own" >"$parent/README.md"
cat >"$parent/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.25)
project(parent LANGUAGES C CXX)
include(GNUInstallDirs)
add_subdirectory(konwerter)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
EOF
cmake -S "$parent" -B "$work/without" >"$work/log" 2>&1 || fail "the parent did not configure"
cmake --install "$work/without" --prefix "$work/without-prefix" >"$work/log" 2>&1 || fail "the parent's install failed"
expect_installed "$work/without-prefix" share/doc/parent/README.md "$parent/README.md"

# Asked for, konwerter's files follow the parent's folders; a quick build,
# as only the program's place is looked at.
cmake -S "$parent" -B "$work/with" -DKONWERTER_INSTALL=ON -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_INSTALL_BINDIR=games -DCMAKE_INSTALL_MANDIR=man >"$work/log" 2>&1 || fail "the parent did not configure"
cmake --build "$work/with" -j4 >"$work/log" 2>&1 || fail "the parent's build failed"
cmake --install "$work/with" --prefix "$work/with-prefix" >"$work/log" 2>&1 || fail "the parent's install failed"
expect_installed "$work/with-prefix" share/doc/parent/README.md "$parent/README.md" games/konwerter - \
  man/man1/konwerter.1 doc/konwerter.1 man/pl/man1/konwerter.1 doc/konwerter.pl.1 \
  share/doc/konwerter/README.md README.md share/doc/konwerter/NEWS NEWS share/doc/konwerter/LICENSE LICENSE
