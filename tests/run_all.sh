#!/usr/bin/env bash
# Installs nox and runs every default test session of noxfile.py, two at a time:
# the C++ tests (also under AddressSanitizer and UndefinedBehaviorSanitizer), the
# Python tests on every CPython 3.8 to 3.13 this machine has, on CPython 3.14 (in a
# Debian sid root made once by tests/python314_root.sh), on a free-threaded 3.13
# (built once by tests/free_threaded_python.sh) and with pybind11 2.13, threads
# sharing vectors under ThreadSanitizer, the documentation, the wheel and sdist, a
# manylinux2014 wheel for each of those CPythons, and the fuzz corpus replays.
# Each session installs what it needs (GoogleTest from Debian, the rest from PyPI).
# Extra arguments go to nox, e.g. `bash tests/run_all.sh -s tests-3.12`.
# Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS
# GoogleTest for the C++ sessions, installed once here so that the sessions that
# run side by side do not both call apt-get (each also installs it when run alone).
if ! dpkg -s libgtest-dev >/dev/null 2>&1; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends libgtest-dev >/dev/null
fi
python -m pip install -q "nox>=2026.10.20"
python -m nox -j 2 "$@"
echo "all sessions passed in $((SECONDS - started)) s"
