#!/usr/bin/env bash
# The Debian packages hold the program as Debian wants it, of the version
# CMake builds, with its debug symbols apart, naming the sources from the
# top of the source tree; two builds in different places give the same
# bytes. tools/package.sh builds them under this build directory, without
# running the tests again (this is one of them), and checks them with
# lintian there; where KONWERTER_PACKAGES names a folder of packages
# tools/package.sh has built and checked already, as CI does, those are
# checked and compared with one more build (or with the one that
# KONWERTER_PACKAGES_AGAIN names, made elsewhere). A grep reads to the end
# here: grep -q would stop early, and the writer's broken pipe would fail
# the check under pipefail.
set -euo pipefail
source_dir=$1
build=$2
version=$3
skip() { echo "$1: the package check is skipped"; exit 77; }
# lintian and the package build write their passing files here.
export TMPDIR=${TMPDIR:-${KONWERTER_TEST_TMPDIR:?}}
mkdir -p "$TMPDIR"

for tool in dpkg-buildpackage dpkg-checkbuilddeps lintian; do
  command -v "$tool" >/dev/null || skip "$tool is missing"
done
unmet=$(cd "$source_dir" && dpkg-checkbuilddeps -P nocheck,pkg.konwerter.lint 2>&1) || skip "$unmet"
# As Debian builds it: the compiler and flags of this build stay out.
unset CC CXX CFLAGS CXXFLAGS CPPFLAGS LDFLAGS DEB_BUILD_PROFILES
packages=${KONWERTER_PACKAGES:-}
if [ -z "$packages" ]; then
  packages=$build/package
  rm -rf "$packages"
  KONWERTER_PACKAGE_DIR=$packages DEB_BUILD_OPTIONS=nocheck "$source_dir/tools/package.sh"
fi
# Reproducible: a second build, elsewhere, gives the same bytes. CI makes
# it beside the first and names it (KONWERTER_PACKAGES_AGAIN); otherwise it
# is made here.
again=${KONWERTER_PACKAGES_AGAIN:-}
if [ -z "$again" ]; then
  again=$build/package-again/elsewhere
  rm -rf "$build/package-again"
  KONWERTER_PACKAGE_DIR=$again DEB_BUILD_OPTIONS=nocheck "$source_dir/tools/package.sh" >/dev/null
fi
for deb in "$packages"/*.deb; do
  cmp "$deb" "$again/${deb##*/}" || { echo "two builds of ${deb##*/} differ"; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
contents() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ {print $6}' | LC_ALL=C sort; }
deb=$(ls "$packages"/konwerter_"$version"-*_*.deb)
# The licence is in copyright alone; the English page, and the Polish one
# as its translation.
expected=$'./usr/bin/konwerter\n./usr/share/doc/konwerter/NEWS.gz\n./usr/share/doc/konwerter/README.md.gz
./usr/share/doc/konwerter/changelog.Debian.gz\n./usr/share/doc/konwerter/copyright
./usr/share/man/man1/konwerter.1.gz\n./usr/share/man/pl/man1/konwerter.1.gz'
[ "$(contents "$deb")" = "$expected" ] || { echo "the package holds: $(contents "$deb")"; exit 1; }
dpkg-deb -f "$deb" Description | grep "^convert 16-bit numbers between number systems$" >/dev/null ||
  { echo "the package's description is not the English one: $(dpkg-deb -f "$deb" Description)"; exit 1; }
for page in man1/konwerter.1:doc/konwerter.1 pl/man1/konwerter.1:doc/konwerter.pl.1; do
  dpkg-deb --fsys-tarfile "$deb" | tar -xO "./usr/share/man/${page%%:*}.gz" | gunzip | cmp - "$source_dir/${page#*:}" ||
    { echo "the package's ${page%%:*} is not ${page#*:}"; exit 1; }
done
dpkg-deb -f "$deb" Depends | grep libc6 >/dev/null
# The C++ runtime and the unwinder are linked in, and named as what the
# program was built using: the source package of the compiler's own.
depends=$(dpkg-deb -f "$deb" Depends)
if grep -E 'libstdc\+\+|libgcc-s' <<<"$depends" >/dev/null; then
  echo "the package depends on the shared C++ runtime: $depends"
  exit 1
fi
built_using=$(dpkg-deb -f "$deb" Built-Using)
runtime_source=$(dpkg-query -W -f '${source:Package} (= ${source:Version})' \
  "$(dpkg -S "$(g++ -print-file-name=libstdc++.a)" | sed 's/:.*//')")
[ "$built_using" = "$runtime_source" ] ||
  { echo "the package's Built-Using is \"$built_using\", not \"$runtime_source\""; exit 1; }
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/bin/konwerter >"$work/program"
file "$work/program" | grep ', stripped' >/dev/null || { echo "the program is not stripped"; exit 1; }
readelf -S "$work/program" | grep '\.gnu_debuglink' >/dev/null || { echo "the program has no debug link"; exit 1; }
"$source_dir/tests/delivery/linked_libraries_test.sh" "$work/program" ON

package_version=$(dpkg-deb -f "$deb" Version)
dbgsym=$(ls "$packages"/konwerter-dbgsym_"$version"-*_*.deb)
contents "$dbgsym" | grep -E '^\./usr/lib/debug/\.build-id/../.*\.debug$' >/dev/null
dpkg-deb -f "$dbgsym" Depends | grep -x "konwerter (= $package_version)" >/dev/null
# addr2line names a place of the program as a file of the source tree.
dpkg-deb --fsys-tarfile "$dbgsym" | tar -xO --wildcards './usr/lib/debug/.build-id/*.debug' >"$work/symbols"
main=$(nm "$work/symbols" | awk '$2 == "T" && $3 == "main" {print $1}')
place=$(addr2line -e "$work/symbols" "$main")
[[ $place == ./src/menu/main.cpp:* ]] || { echo "addr2line names main's place as $place"; exit 1; }
[ -f "$source_dir/${place%%:*}" ] || { echo "no source file $place"; exit 1; }

# The source package unpacks to the tree: the upstream tarball brings all
# but debian/, which comes from the Debian part.
upstream_tarball=$(ls "$packages"/konwerter_"$version".orig.tar.*)
if tar -tf "$upstream_tarball" | grep '^[^/]*/debian/' >/dev/null; then
  echo "the upstream tarball holds debian/"
  exit 1
fi
(cd "$work" && dpkg-source --no-check -x "$packages/konwerter_$package_version.dsc" source >/dev/null)
for file in CMakeLists.txt LICENSE NEWS doc/konwerter.pl.1 src/menu/main.cpp debian/changelog debian/copyright; do
  cmp "$source_dir/$file" "$work/source/$file" || { echo "the source package's $file differs"; exit 1; }
done
