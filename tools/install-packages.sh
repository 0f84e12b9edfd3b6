# Sourced by the other scripts: InstallPackages NAME... installs the Debian
# packages that are missing, with one apt-get update first.
as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

InstallPackages() {
  local missing=() package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    as_root apt-get update
    as_root apt-get install -y "${missing[@]}"
  fi
}
