#!/usr/bin/env bash
# Builds and installs the module, then runs the benchmarks: the multiply
# functions against numpy, the import time, and the C++ docstring pipeline.
# Usage: bash benchmarks/run.sh [--quick]
set -euo pipefail
cd "$(dirname "$0")/.."
python -m pip install -q numpy "pybind11>=2.6,<3" .
build=build/bench
cmake -S . -B "$build" -DTAMRIX_BUILD_MODULE=OFF -DTAMRIX_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" --target bench_docstrings -j "$(nproc)" >/dev/null
"$build/benchmarks/bench_docstrings"
python benchmarks/bench_multiply.py "$@"
