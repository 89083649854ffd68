#!/usr/bin/env bash
# Builds the module from this tree in a fresh virtual environment for each other
# build it supports, runs the Python tests there, and compares what users read
# (tests/dump_face.py) with a reference: any difference fails.
#   - pybind11 2.13.6 (the oldest pybind11 the build admits) on this Python;
#   - every other CPython 3.8 to 3.13 found under pyenv, with the pybind11 and
#     numpy that pip picks for it (a Python that is absent is skipped, saying so).
# The wheel and sdist tests (test_packaging.py) are left to the main run.
# Usage: bash tests/run_builds.sh REFERENCE_FACE.json
set -euo pipefail
cd "$(dirname "$0")/.."
reference=$(realpath "$1")
root=build/builds
mkdir -p "$root"

legs=("pybind11-2.13.6|$(command -v python)|pybind11==2.13.6")
pyenv_root=$(pyenv root 2>/dev/null || echo "${PYENV_ROOT:-$HOME/.pyenv}")
for version in 3.8 3.9 3.10 3.12 3.13; do
  found=$(ls -d "$pyenv_root"/versions/"$version".*/bin/python"$version" 2>/dev/null | sort -V | tail -n 1 || true)
  if [ -z "$found" ]; then
    echo "Python $version: not found under $pyenv_root/versions, skipped"
    continue
  fi
  legs+=("python-$version|$found|")
done

# One build: NAME PYTHON [PYBIND11_REQUIREMENT]. Without a requirement the build
# runs isolated, as a user's pip install does.
run_leg() {
  local name=$1 python=$2 pybind11=$3
  local env="$root/$name" py="$root/$name/bin/python"
  "$python" -m venv --clear "$env"
  "$py" -m pip install -q --upgrade pip
  if [ -n "$pybind11" ]; then
    "$py" -m pip install -q scikit-build-core cmake ninja "$pybind11"
    "$py" -m pip install -q --no-build-isolation ".[test]"
  else
    "$py" -m pip install -q ".[test]"
  fi
  "$py" -c 'import sys, pybind11, numpy; print("Python", sys.version.split()[0], "pybind11", pybind11.__version__, "numpy", numpy.__version__)'
  "$py" -m pytest -p no:cacheprovider --ignore=tests/python/test_packaging.py tests/python
  "$py" tests/dump_face.py >"$root/$name.face.json"
  diff -u "$reference" "$root/$name.face.json"
}

failed=()
report() {
  local name=$1 status=$2
  if [ "$status" -eq 0 ]; then
    echo "$name: $(grep -E '^=+ .*(passed|failed).* =+$' "$root/$name.log" | tail -n 1)"
  else
    echo "$name: FAILED (exit $status), end of $root/$name.log:"
    tail -n 40 "$root/$name.log"
    failed+=("$name")
  fi
}

# Two at a time: building keeps both cores busy, testing one.
for ((i = 0; i < ${#legs[@]}; i += 2)); do
  names=() pids=()
  for leg in "${legs[@]:i:2}"; do
    IFS='|' read -r name python pybind11 <<<"$leg"
    (set -e; run_leg "$name" "$python" "$pybind11") >"$root/$name.log" 2>&1 &
    names+=("$name")
    pids+=("$!")
  done
  for k in "${!pids[@]}"; do
    status=0
    wait "${pids[$k]}" || status=$?
    report "${names[$k]}" "$status"
  done
done

if [ "${#failed[@]}" -gt 0 ]; then
  echo "failed builds: ${failed[*]}"
  exit 1
fi
