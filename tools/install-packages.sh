# Sourced by the other scripts (Debian). Each installs what is missing, with
# one apt-get update first, and does nothing where all is there.
#   InstallBuildDepends [PROFILE,...]  debian/control's Build-Depends, with
#                                      those build profiles
#   InstallPackages NAME...            the named packages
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

InstallPackages() {
  local missing=() package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    apt_get update
    apt_get install -y "${missing[@]}"
  fi
}
