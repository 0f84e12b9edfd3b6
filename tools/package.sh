#!/usr/bin/env bash
# Builds the Debian source package of konwerter and the binary packages
# konwerter and konwerter-dbgsym with dpkg-buildpackage, into build/package/
# (or KONWERTER_PACKAGE_DIR), and checks them with lintian, which must say
# nothing at all, as CMake must in the build's log. The upstream tarball (konwerter_VERSION.orig.tar.xz) is
# made first, from the source tree less debian/. DEB_BUILD_OPTIONS (nocheck,
# noopt, nostrip, parallel=N) reach the build; without nocheck the tests run
# in it.
#   tools/package.sh                  build and check them
#   tools/package.sh --install        then install them and check the
#                                     installed program (debian/tests/);
#                                     they stay installed
#   tools/package.sh --check-install  the same, then remove what was not
#                                     installed before; a konwerter that was
#                                     is replaced by this one, which stays
set -euo pipefail
cd "$(dirname "$0")/.."
action=${1:-}
case $action in
  "" | --install | --check-install) ;;
  *) echo "usage: tools/package.sh [--install | --check-install]" >&2; exit 2 ;;
esac

profiles=pkg.konwerter.lint
# The nocheck option and the nocheck profile go together: the tests' own
# needs are not installed where they do not run.
if [[ " ${DEB_BUILD_OPTIONS:-} ${DEB_BUILD_PROFILES:-} " == *" nocheck "* ]]; then
  [[ " ${DEB_BUILD_OPTIONS:-} " == *" nocheck "* ]] ||
    export DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:+$DEB_BUILD_OPTIONS }nocheck"
  profiles+=,nocheck
fi
if [[ " ${DEB_BUILD_OPTIONS:-} " != *" parallel="* ]]; then
  export DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:+$DEB_BUILD_OPTIONS }parallel=$(nproc)"
fi
source tools/install-packages.sh
InstallBuildDepends "$profiles"

version=$(dpkg-parsechangelog -S Version)
upstream=${version%-*}
arch=$(dpkg --print-architecture)
out=${KONWERTER_PACKAGE_DIR:-build/package}
mkdir -p "$out"
out=$(cd "$out" && pwd)
tree=$out/konwerter-$upstream
log=$out/konwerter_${version}_$arch.log
rm -rf "$tree" "$out"/konwerter{,-dbgsym}_"$version"_* "$out"/konwerter_"$version".* "$out"/konwerter_"$upstream".orig.*

# What git tracks or would track, as it is on disk; without git, all but the
# build folders. dpkg-buildpackage writes beside the tree it builds, so the
# copy keeps the source tree and its parent clean.
copy_source_tree() {
  mkdir -p "$tree"
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard |
      while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
      tar --null -T - -cf - | tar -xf - -C "$tree"
  else
    tar --exclude=./.git --exclude='./build*' --exclude=./b --exclude='./obj-*' -cf - . | tar -xf - -C "$tree"
  fi
}

# The upstream tarball: the copy less debian/, the same bytes for the same
# files, dated by the changelog's latest entry.
make_upstream_tarball() {
  local date
  date=$(dpkg-parsechangelog -S Timestamp)
  tar -C "$out" --exclude="konwerter-$upstream/debian" --sort=name --mtime="@$date" --owner=0 --group=0 \
    --numeric-owner --mode=u+rw,go-w,a+rX --format=gnu -cf - "konwerter-$upstream" |
    xz -6 >"$out/konwerter_$upstream.orig.tar.xz"
}

copy_source_tree
make_upstream_tarball
echo "building konwerter $version (DEB_BUILD_OPTIONS=$DEB_BUILD_OPTIONS), log: $log"
# -sa: the .changes names the upstream tarball too, so lintian sees the whole
# source package.
if ! (cd "$tree" && dpkg-buildpackage -us -uc -sa -P"$profiles") >"$log" 2>&1; then
  tail -60 "$log"
  echo "the package build failed; the whole log: $log"
  exit 1
fi
rm -rf "$tree"
if grep -n -E 'CMake (Deprecation )?Warning' "$log"; then
  echo "CMake warns in the package build (above); the whole log: $log"
  exit 1
fi
debs=("$out/konwerter_${version}_$arch.deb")
# A nostrip build makes no konwerter-dbgsym.
dbgsym=$out/konwerter-dbgsym_${version}_$arch.deb
[ ! -f "$dbgsym" ] || debs+=("$dbgsym")
printf '%s\n' "$out/konwerter_$version.dsc" "${debs[@]}"
changes=$out/konwerter_${version}_$arch.changes
# lintian leaves files in TMPDIR: it gets a folder of its own, in TMPDIR or
# here, removed afterwards.
lint() {
  local files status=0
  files=$(mktemp -d "${TMPDIR:-$out}/lintian-XXXXXX")
  TMPDIR=$files lintian --pedantic -I -E "$@" "$changes" || status=$?
  rm -rf "$files"
  return "$status"
}
if [[ " $DEB_BUILD_OPTIONS " == *" noopt "* || " $DEB_BUILD_OPTIONS " == *" nostrip "* ]]; then
  # Packages for a debugger: lintian rightly finds them unoptimized or
  # unstripped, and says so without failing the build.
  lint --fail-on none
  echo "lintian: its findings above are those of a build with noopt or nostrip"
else
  # The .changes names the .dsc, so this checks the source package too.
  lint --fail-on error,warning,info,pedantic,experimental
  echo "lintian: nothing to say"
fi

[ -n "$action" ] || exit 0
installed_version() { dpkg-query -W -f='${db:Status-Status} ${Version}' "$1" 2>/dev/null | sed -n 's/^installed //p' || true; }
had_program=$(installed_version konwerter)
had_symbols=$(installed_version konwerter-dbgsym)
if [ "$action" = --check-install ]; then
  [ -z "$had_program" ] ||
    echo "konwerter $had_program is installed: the check replaces it with $version, which stays installed"
  # Purges what this run installed, and names only what it purged.
  purge_if_new() {
    local status
    status=$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null || true)
    [ -z "$2" ] && [ -n "$status" ] && [ "$status" != not-installed ] || return 0
    dpkg --purge "$1" >/dev/null && echo "$1 removed again"
  }
  remove_what_was_not_there() {
    purge_if_new konwerter-dbgsym "$had_symbols"
    purge_if_new konwerter "$had_program"
    # Installed afterwards exactly where it was before.
    if [ -z "$had_program" ] && [ -n "$(installed_version konwerter)" ]; then
      echo "konwerter is still installed"
      exit 1
    elif [ -n "$had_program" ] && [ -z "$(installed_version konwerter)" ]; then
      echo "the konwerter installed before is gone"
      exit 1
    fi
  }
  trap remove_what_was_not_there EXIT
fi
dpkg -i "${debs[@]}"
debian/tests/installed-program
debian/tests/conversion
