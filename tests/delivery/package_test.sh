#!/usr/bin/env bash
# The Debian packages hold the program as Debian wants it, of the version
# CMake builds, with its debug symbols apart. They are built by
# tools/package.sh under this build directory, without running the tests
# again (this is one of them), and checked by lintian there; where
# KONWERTER_PACKAGES names a folder of packages tools/package.sh has built
# and checked already, as CI does, those are checked instead. A grep reads
# to the end here: grep -q would stop early, and the writer's broken pipe
# would fail the check under pipefail.
set -euo pipefail
source_dir=$1
build=$2
version=$3
skip() { echo "$1: the package check is skipped"; exit 77; }

packages=${KONWERTER_PACKAGES:-}
if [ -z "$packages" ]; then
  for tool in dpkg-buildpackage dpkg-checkbuilddeps lintian; do
    command -v "$tool" >/dev/null || skip "$tool is missing"
  done
  unmet=$(cd "$source_dir" && dpkg-checkbuilddeps -P nocheck,pkg.konwerter.lint 2>&1) || skip "$unmet"
  packages=$build/package
  again=$build/package-again/elsewhere
  rm -rf "$packages" "$build/package-again"
  # As Debian builds it: the compiler and flags of this build stay out.
  unset CC CXX CFLAGS CXXFLAGS CPPFLAGS LDFLAGS DEB_BUILD_PROFILES
  KONWERTER_PACKAGE_DIR=$packages DEB_BUILD_OPTIONS=nocheck "$source_dir/tools/package.sh"
  # Reproducible: a second build, elsewhere, gives the same bytes.
  KONWERTER_PACKAGE_DIR=$again DEB_BUILD_OPTIONS=nocheck "$source_dir/tools/package.sh" >/dev/null
  for deb in "$packages"/*.deb; do
    cmp "$deb" "$again/${deb##*/}" || { echo "two builds of ${deb##*/} differ"; exit 1; }
  done
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
contents() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ {print $6}' | sort; }
deb=$(ls "$packages"/konwerter_"$version"-*_*.deb)
expected=$'./usr/bin/konwerter\n./usr/share/doc/konwerter/changelog.Debian.gz
./usr/share/doc/konwerter/copyright\n./usr/share/man/man1/konwerter.1.gz'
[ "$(contents "$deb")" = "$expected" ] || { echo "the package holds: $(contents "$deb")"; exit 1; }
dpkg-deb -f "$deb" Description | grep "konwersja liczb 16-bitowych" >/dev/null
dpkg-deb -f "$deb" Depends | grep libc6 >/dev/null
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/bin/konwerter >"$work/program"
file "$work/program" | grep ', stripped' >/dev/null || { echo "the program is not stripped"; exit 1; }
readelf -S "$work/program" | grep '\.gnu_debuglink' >/dev/null || { echo "the program has no debug link"; exit 1; }

package_version=$(dpkg-deb -f "$deb" Version)
dbgsym=$(ls "$packages"/konwerter-dbgsym_"$version"-*_*.deb)
contents "$dbgsym" | grep -E '^\./usr/lib/debug/\.build-id/../.*\.debug$' >/dev/null
dpkg-deb -f "$dbgsym" Depends | grep -x "konwerter (= $package_version)" >/dev/null
