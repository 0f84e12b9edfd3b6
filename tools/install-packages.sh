# Sourced by the other scripts (Debian). It installs what is missing of
# debian/control's Build-Depends (and build-essential), without Recommends,
# with one apt-get update first, and does nothing where all is there.
#   InstallBuildDepends [PROFILE,...]  with those build profiles
as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
apt_get() { as_root env DEBIAN_FRONTEND=noninteractive apt-get "$@"; }

InstallBuildDepends() {
  local profiles=(${1:+-P "$1"})
  if command -v dpkg-checkbuilddeps >/dev/null && dpkg-checkbuilddeps "${profiles[@]}" 2>/dev/null; then
    return
  fi
  apt_get update
  apt_get build-dep -y --no-install-recommends "${profiles[@]}" ./
}

