#!/usr/bin/env bash
# Builds a free-threaded CPython 3.13 (./configure --disable-gil) once and prints
# the path of its interpreter. Debian ships no free-threaded build, so the
# upstream tarball comes from the source package python3.13 of Debian 13
# (trixie), fetched with apt-get source from the mirror apt already uses, through
# an apt state of its own so the machine's sources and lists stay untouched.
#
# The interpreter lives outside the clone, in $TAMRIX_CACHE (default
# ~/.cache/tamrix_pybind), and is reused while it is there: the first run takes
# about 2 minutes on 2 idle cores (128 s measured, download included) and leaves
# about 340 MB; the build tree is removed afterwards. Concurrent callers wait for one build.
set -euo pipefail

cache="${TAMRIX_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tamrix_pybind}"
prefix="$cache/python3.13t"
python="$prefix/bin/python3.13t"
mkdir -p "$cache"
exec 9>"$cache/.python3.13t.lock"
flock 9

if [ -x "$python" ] && "$python" -c 'import sys, ssl, zlib, ctypes; sys.exit(sys._is_gil_enabled())' 2>/dev/null; then
  echo "$python"
  exit 0
fi

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
# What the interpreter's own modules need to build (ssl and zlib for pip,
# ctypes, lzma, bz2 and sqlite3 for the test tools), and dpkg-source.
needed=(build-essential dpkg-dev libssl-dev zlib1g-dev libffi-dev libbz2-dev liblzma-dev
        libsqlite3-dev libreadline-dev uuid-dev xz-utils)
missing=()
for package in "${needed[@]}"; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if [ "${#missing[@]}" -gt 0 ]; then
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
    --no-install-recommends "${missing[@]}" >/dev/null
fi

work="$(mktemp -d "$cache/build.XXXXXX")"
trap 'rm -rf "$work"' EXIT
# A private apt state that knows only trixie's sources, on the machine's mirror.
mirror="$(bash "$(dirname "$0")/debian_mirror.sh")"
mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/apt/etc/preferences.d"
cat >"$work/apt/etc/sources.list" <<EOF
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] ${mirror%/} trixie main
EOF
apt_options=(-o "APT::Sandbox::User=$(id -un)" -o "Dir::Etc::SourceList=$work/apt/etc/sources.list" -o "Dir::Etc::SourceParts=-"
             -o "Dir::Etc::Preferences=-" -o "Dir::Etc::PreferencesParts=$work/apt/etc/preferences.d"
             -o "Dir::State::Lists=$work/apt/lists" -o "Dir::Cache=$work/apt/cache"
             -o "Dir::State::status=/var/lib/dpkg/status" -o "Debug::NoLocking=1")
echo "fetching the sources of python3.13 from $mirror (trixie)" >&2
apt-get "${apt_options[@]}" update -qq
(cd "$work" && apt-get "${apt_options[@]}" source --download-only -qq python3.13 >/dev/null)
tarball="$(ls "$work"/python3.13_*.orig.tar.* | head -n 1)"
mkdir "$work/src"
tar -xf "$tarball" -C "$work/src" --strip-components=1

echo "building $(basename "$tarball") with --disable-gil into $prefix (about 2 minutes)" >&2
rm -rf "$prefix"
log="$cache/python3.13t-build.log"
if ! (cd "$work/src" &&
      ./configure --prefix="$prefix" --disable-gil --with-ensurepip=install --enable-shared \
        LDFLAGS="-Wl,-rpath,$prefix/lib" &&
      make -j "$(nproc)" &&
      make altinstall) >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  echo "building the free-threaded interpreter failed; the whole log is in $log" >&2
  exit 1
fi
"$python" -c 'import sys, ssl, zlib, ctypes; assert not sys._is_gil_enabled()'
echo "$python"
