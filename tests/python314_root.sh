#!/usr/bin/env bash
# Makes a Debian sid root with CPython 3.14 once (Debian 13, this machine's,
# ships 3.13; sid ships 3.14 as packages only, built against its own C library),
# and prints its path. The tests run in it through chroot (noxfile.py, session
# tests-3.14), so this needs root.
#
# The root lives outside the clone, in $TAMRIX_CACHE (default
# ~/.cache/tamrix_pybind)/sid-root, and is reused while it is there: the first run
# downloads and unpacks python3.14-dev, python3.14-venv and g++ with debootstrap
# from the mirror apt already uses (2 min 14 s and 724 MB measured). debootstrap checks
# the packages against the Debian archive keyring. The machine's own CA
# certificates are copied in, for pip.
set -euo pipefail

cache="${TAMRIX_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tamrix_pybind}"
root="$cache/sid-root"
mkdir -p "$cache"
exec 9>"$cache/.sid-root.lock"
flock 9

if [ -x "$root/usr/bin/python3.14" ] && chroot "$root" /usr/bin/python3.14 -c 'import ssl, zlib, ctypes, venv' 2>/dev/null
then
  echo "$root"
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "making and entering the sid root needs root (chroot)" >&2
  exit 1
fi
if ! command -v debootstrap >/dev/null; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends \
    debootstrap >/dev/null
fi
mirror="$(bash "$(dirname "$0")/debian_mirror.sh")"

partial="$root.partial"
# A root is removed only with nothing mounted in it (the tests mount the clone
# there while they run).
for folder in "$root" "$partial"; do
  if grep -qF " $folder/" /proc/mounts; then
    echo "$folder has mounts in it (a test run of it still going, or one that was killed):" >&2
    echo "unmount them first: umount -R $folder/<mount point>" >&2
    exit 1
  fi
done
rm -rf "$partial" "$root"
log="$cache/sid-root.log"
echo "making a Debian sid root with CPython 3.14 in $root from $mirror (about 2 minutes, 724 MB)" >&2
if ! debootstrap --variant=minbase --include=python3.14-dev,python3.14-venv,g++,make,ca-certificates \
     sid "$partial" "$mirror" >"$log" 2>&1; then
  tail -n 20 "$log" >&2
  echo "debootstrap failed; the whole log is in $log" >&2
  exit 1
fi
# This machine's own certificate authorities (a proxy's among them), for pip.
if compgen -G "/usr/local/share/ca-certificates/*.crt" >/dev/null; then
  cp /usr/local/share/ca-certificates/*.crt "$partial/usr/local/share/ca-certificates/"
  chroot "$partial" update-ca-certificates >/dev/null 2>&1
fi
mv "$partial" "$root"
chroot "$root" /usr/bin/python3.14 -c 'import ssl, zlib, ctypes, venv'
echo "$root"
