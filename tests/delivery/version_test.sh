#!/usr/bin/env bash
# The version CMake builds is the one written everywhere else: the headers
# of both man pages, NEWS's newest release, the upstream tarball's name in
# the documents, and the upstream part of the Debian package's version
# (debian/changelog), which is skipped, with the reason, where debian/ or
# dpkg-dev is absent. The menu title's "Konwerter v 1.0" is the dialogue's
# own text, not the version.
set -euo pipefail
source_dir=$1
version=$2
fail() { echo "$1"; exit 1; }

for page in doc/konwerter.1 doc/konwerter.pl.1; do
  header=$(sed -n 's/^\.TH KONWERTER 1 "[^"]*" "konwerter \([^"]*\)".*/\1/p' "$source_dir/$page")
  [ "$header" = "$version" ] || fail "$page names '$header', CMake builds $version"
done

news=$(grep -m1 '^\* ' "$source_dir/NEWS" || true)
[[ $news =~ ^\*\ Noteworthy\ changes\ in\ release\ ([^ ]+)\ \([0-9]{4}-[0-9]{2}-[0-9]{2}\)$ ]] ||
  fail "NEWS begins with '$news', not '* Noteworthy changes in release VERSION (YYYY-MM-DD)'"
[ "${BASH_REMATCH[1]}" = "$version" ] || fail "NEWS's newest release is ${BASH_REMATCH[1]}, CMake builds $version"

# Wherever the documents name the upstream tarball, they name this version's.
tarballs=$(cd "$source_dir" && grep -r -o -H -E 'konwerter_[0-9][0-9.]*[0-9]\.orig' README.md doc || true)
[ -n "$tarballs" ] || fail "no document names the upstream tarball konwerter_$version.orig"
if grep -v -F ":konwerter_$version.orig" <<<"$tarballs"; then fail "a document above names another version's tarball"; fi

changelog=$source_dir/debian/changelog
[ -f "$changelog" ] || { echo "no debian/changelog: the package's version is not compared"; exit 77; }
command -v dpkg-parsechangelog >/dev/null ||
  { echo "dpkg-parsechangelog (dpkg-dev) is missing: the package's version is not compared"; exit 77; }
package_version=$(dpkg-parsechangelog -l "$changelog" -S Version)
upstream=${package_version#*:}
upstream=${upstream%-*}
[ "$upstream" = "$version" ] || fail "debian/changelog gives $package_version, whose upstream part is not $version"
