#!/usr/bin/env bash
# The version CMake builds is the one the man page's header names and the
# upstream part of the Debian package's version (debian/changelog), which
# is skipped, with the reason, where debian/ or dpkg-dev is absent.
set -euo pipefail
source_dir=$1
version=$2
header=$(sed -n 's/^\.TH KONWERTER 1 "[^"]*" "konwerter \([^"]*\)".*/\1/p' "$source_dir/doc/konwerter.1")
[ "$header" = "$version" ] || { echo "the man page names '$header', CMake builds $version"; exit 1; }
changelog=$source_dir/debian/changelog
[ -f "$changelog" ] || { echo "no debian/changelog: the package's version is not compared"; exit 77; }
command -v dpkg-parsechangelog >/dev/null ||
  { echo "dpkg-parsechangelog (dpkg-dev) is missing: the package's version is not compared"; exit 77; }
package_version=$(dpkg-parsechangelog -l "$changelog" -S Version)
upstream=${package_version#*:}
upstream=${upstream%-*}
[ "$upstream" = "$version" ] ||
  { echo "debian/changelog gives $package_version, whose upstream part is not $version"; exit 1; }
