# Sourced by the other scripts (Debian). It installs what is missing of
# debian/control's Build-Depends (and build-essential), without Recommends,
# with one apt-get update first, and does nothing where all is there.
#   InstallBuildDepends [PROFILE,...]  with those build profiles
# Where another program's apt-get or dpkg holds the package manager's locks,
# it waits for them, and says so, up to KONWERTER_APT_LOCK_WAIT seconds (300
# unless set).
as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

# apt-get ends at once where another program holds a lock of the package
# manager (dpkg's for an install, the lists' for an update; apt's own wait
# for dpkg's lock is silent in build-dep): it is tried again every two
# seconds until the time is up, and says once what it waits for.
apt_get() {
  local deadline=$((SECONDS + ${KONWERTER_APT_LOCK_WAIT:-300})) errors status held said=
  errors=$(mktemp)
  for (( ; ; )); do
    status=0
    as_root env DEBIAN_FRONTEND=noninteractive apt-get "$@" 2>"$errors" || status=$?
    held=$(grep -m1 -o 'Could not get lock .*' "$errors" || true)
    [ "$status" -ne 0 ] && [ -n "$held" ] && [ "$SECONDS" -lt "$deadline" ] || break
    [ -n "$said" ] || echo "apt-get $1 waits, at most $((deadline - SECONDS)) s: ${held#Could not get }" >&2
    said=1
    sleep 2
  done
  cat "$errors" >&2
  rm -f "$errors"
  return "$status"
}

InstallBuildDepends() {
  local profiles=(${1:+-P "$1"})
  if command -v dpkg-checkbuilddeps >/dev/null && dpkg-checkbuilddeps "${profiles[@]}" 2>/dev/null; then
    return
  fi
  apt_get update
  apt_get build-dep -y --no-install-recommends "${profiles[@]}" ./
}
