#!/usr/bin/env bash
# Builds the Debian packages konwerter and konwerter-dbgsym (the debug
# information of the stripped program) into build/package/, and checks
# both with lintian, which must report no error and no warning.
#   tools/package.sh            build and check them
#   tools/package.sh --install  then install them with dpkg -i, check the
#                               installed files, and remove them again (root)
# KONWERTER_MAINTAINER="Name <address>" sets the Maintainer field.
set -euo pipefail
cd "$(dirname "$0")/.."

source tools/install-packages.sh
InstallPackages g++ cmake make dpkg-dev binutils file man-db lintian

maintainer=${KONWERTER_MAINTAINER:-"Morwin <morwin@quillmarsh.example.org>"}
version=$(dpkg-parsechangelog -l packaging/changelog -S Version)
arch=$(dpkg --print-architecture)
out=build/package
work=$out/work
rm -rf "$work" "$out"/konwerter*_"$version"_*.deb
mkdir -p "$work"

# The program as Debian builds it: hardened, and the build path left out.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
eval "$(dpkg-buildflags --export=sh)"
export CXXFLAGS="$CXXFLAGS $CPPFLAGS"
cmake -S . -B "$work/cmake" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
  -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$work/cmake" --target konwerter -j"$(nproc)" >/dev/null

main=$work/konwerter
DESTDIR="$PWD/$main" cmake --install "$work/cmake" >/dev/null
program=$main/usr/bin/konwerter
gzip -9n "$main/usr/share/man/man1/konwerter.1"
mkdir -p "$main/usr/share/doc/konwerter"
cp packaging/copyright "$main/usr/share/doc/konwerter/copyright"
gzip -9n <packaging/changelog >"$main/usr/share/doc/konwerter/changelog.Debian.gz"

# The debug information goes to the dbgsym package, found by the build id.
build_id=$(readelf -n "$program" | awk '/Build ID/ {print $3}')
dbgsym=$work/konwerter-dbgsym
debug_file=$dbgsym/usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug
mkdir -p "$(dirname "$debug_file")" "$dbgsym/usr/share/doc"
objcopy --only-keep-debug --compress-debug-sections "$program" "$debug_file"
chmod 0644 "$debug_file"
strip --remove-section=.comment --remove-section=.note --strip-unneeded "$program"
ln -s konwerter "$dbgsym/usr/share/doc/konwerter-dbgsym"

depends=$(mkdir -p "$work/shlibs/debian" && touch "$work/shlibs/debian/control" &&
  cd "$work/shlibs" && dpkg-shlibdeps -O -e "$OLDPWD/$program" 2>/dev/null | sed 's/^shlibs:Depends=//')

# Control, md5sums and the package itself; $1 the tree, the rest the fields.
make_package() {
  local tree=$1 name=$2
  shift 2
  mkdir -p "$tree/DEBIAN"
  {
    echo "Package: $name"
    echo "Version: $version"
    echo "Architecture: $arch"
    echo "Maintainer: $maintainer"
    echo "Installed-Size: $(du -sk --exclude=DEBIAN "$tree" | cut -f1)"
    printf '%s\n' "$@"
  } >"$tree/DEBIAN/control"
  (cd "$tree" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$tree/DEBIAN/md5sums"
  find "$tree" -type d -exec chmod 0755 {} +
  chmod 0644 "$tree/DEBIAN/control" "$tree/DEBIAN/md5sums"
  dpkg-deb --root-owner-group -Zxz --build "$tree" "$out/${name}_${version}_${arch}.deb" >/dev/null
}

make_package "$main" konwerter "Depends: $depends" "Section: utils" "Priority: optional" \
  "Description: $(head -1 packaging/description)" "$(tail -n +2 packaging/description)"
make_package "$dbgsym" konwerter-dbgsym "Depends: konwerter (= $version)" "Section: debug" \
  "Priority: optional" "Auto-Built-Package: debug-symbols" "Build-Ids: $build_id" \
  "Description: debug symbols for konwerter"

debs=("$out/konwerter_${version}_${arch}.deb" "$out/konwerter-dbgsym_${version}_${arch}.deb")
printf '%s\n' "${debs[@]}"
lintian --fail-on error,warning "${debs[@]}"
echo "lintian: no error, no warning"

if [ "${1:-}" = "--install" ]; then
  dpkg -i "${debs[@]}"
  test -x /usr/bin/konwerter
  if grep -rqs 'path-exclude.*/usr/share/man' /etc/dpkg/dpkg.cfg.d; then
    echo "this machine's dpkg leaves man pages out: the man page check is skipped"
  else
    man -w konwerter | grep -q /usr/share/man/man1/konwerter.1.gz
  fi
  dpkg -L konwerter | grep -qx /usr/bin/konwerter
  # A failure report of the stripped program still names its place, through
  # the debug symbols: without a terminal the first operation fails.
  place=$(setsid --wait /usr/bin/konwerter </dev/null 2>/dev/null | awk 'NR == 1 {print $NF}' || true)
  addr2line -f -e /usr/bin/konwerter "$place" | grep -q 'menu.cpp:[0-9]'
  test -f "/usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug"
  dpkg -r konwerter-dbgsym konwerter
  test ! -e /usr/bin/konwerter
  echo "the packages install and remove cleanly"
fi
