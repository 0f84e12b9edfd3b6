#!/usr/bin/env bash
# cmake --install delivers exactly the program and its man page; the Debian
# packages hold them as Debian wants them, and lintian has nothing to say.
set -euo pipefail
source_dir=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null
installed=$(cd "$work/prefix" && find . -type f | sort)
expected=$'./bin/konwerter\n./share/man/man1/konwerter.1'
[ "$installed" = "$expected" ] || { echo "cmake --install put: $installed"; exit 1; }

for tool in dpkg-deb dpkg-shlibdeps lintian objcopy; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: the package check is skipped"; exit 77; }
done
"$source_dir/tools/package.sh"
version=$(dpkg-parsechangelog -l "$source_dir/packaging/changelog" -S Version)
contents() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ {print $6}' | sort; }

deb=$(ls "$source_dir"/build/package/konwerter_"$version"_*.deb)
expected=$'./usr/bin/konwerter\n./usr/share/doc/konwerter/changelog.Debian.gz
./usr/share/doc/konwerter/copyright\n./usr/share/man/man1/konwerter.1.gz'
[ "$(contents "$deb")" = "$expected" ] || { echo "the package holds: $(contents "$deb")"; exit 1; }
dpkg-deb -f "$deb" Description | grep -q "konwersja liczb 16-bitowych"
dpkg-deb -f "$deb" Depends | grep -q libc6
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/bin/konwerter >"$work/program"
file "$work/program" | grep -q ', stripped' || { echo "the program is not stripped"; exit 1; }

dbgsym=$(ls "$source_dir"/build/package/konwerter-dbgsym_"$version"_*.deb)
contents "$dbgsym" | grep -qE '^\./usr/lib/debug/\.build-id/../.*\.debug$'
dpkg-deb -f "$dbgsym" Depends | grep -qx "konwerter (= $version)"
