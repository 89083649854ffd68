#!/usr/bin/env bash
# Installs nox and runs every default test session of noxfile.py, two at a time
# (`python -m nox -l` lists them, with what each runs). Each session installs
# what it needs: GoogleTest, Chromium and clang from Debian, the rest from
# PyPI, and the interpreters this machine lacks from Debian's packages and
# sources, into a cache outside the clone (tests/free_threaded_python.sh,
# tests/python314_root.sh).
#
# A line is printed when each session starts and when it ends (nox itself holds
# a session's output until it ends), and one closing verdict line over the
# sessions, whether they passed or not.
#
# `--release` runs, in addition, the checks of a release: the manylinux wheel of
# every CPython (the default run builds the one of this machine's Python). Other
# arguments go to nox, e.g. `bash tests/run_all.sh -s tests-3.12`.
# Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS
arguments=()
for argument in "$@"; do
  if [ "$argument" = "--release" ]; then
    export TAMRIX_RELEASE=1  # (noxfile.py makes the release sessions default)
  else
    arguments+=("$argument")
  fi
done
# Debian's packages that the sessions need, installed once here so that sessions
# that run side by side do not both call apt-get (each also installs what it
# needs when run alone): GoogleTest for the C++ sessions, Chromium for the docs,
# clang and its fuzzer runtime for the fuzz session.
missing=()
for package in libgtest-dev chromium clang libclang-rt-14-dev; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if [ "${#missing[@]}" -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "installing ${missing[*]} from Debian"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
python -m pip install -q "nox>=2026.10.20"

mkdir -p build/nox
progress="build/nox/progress.log"
report="build/nox/report.json"
: >"$progress"
rm -f "$report"
tail -n +1 -f "$progress" &
shower=$!
status=0
TAMRIX_PROGRESS="$PWD/$progress" python -m nox -j 2 --report "$report" ${arguments[@]+"${arguments[@]}"} || status=$?
sleep 1
kill "$shower" 2>/dev/null || true
python tests/verdict.py "$report" "$status" "$((SECONDS - started))"
exit "$status"
