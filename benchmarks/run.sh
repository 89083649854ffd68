#!/usr/bin/env bash
# Builds and installs the module, builds the C++ kernel benchmark and the plain
# pybind11 module it is compared with, then runs the benchmarks: the multiply
# functions against numpy and against their floors, the import time, and the C++
# docstring pipeline, element access (sum, list, for, x[i], x[i] = v, len,
# append) against array.array and numpy, every member and operator against
# array.array, the peak memory of a growing vector against array.array's, sort against sorted(array.array), numpy's stable sort and
# list.sort, Arrow out and in (pyarrow, polars) against an ndarray, the
# conversion of other numpy dtypes against numpy's astype,
# pickling against numpy, multiplies on a thread pool against numpy's (and, on
# Python 3.14, on an interpreter pool), and, on a
# free-threaded CPython, threads reading one shared vector beside list. Options
# go to bench_multiply.py (--markdown to all of them):
#   --passes N       passes over every cell (default 7, at least 5)
#   --markdown       print the table in Markdown, as the README shows it
#   --plot FILE.png  draw ns per element against n (benchmarks/multiply.png in the README)
# Usage: bash benchmarks/run.sh [options]
set -euo pipefail
cd "$(dirname "$0")/.."
python -m pip install -q numpy pandas matplotlib pyarrow polars "pybind11>=2.13.6,<4" .
build=build/bench
cmake -S . -B "$build" -DTAMRIX_BUILD_BENCHMARKS=ON -Dpybind11_DIR="$(python -m pybind11 --cmakedir)" >/dev/null
cmake --build "$build" --target bench_docstrings bench_kernel tamrix_plain -j "$(nproc)" >/dev/null
"$build/benchmarks/bench_docstrings"
python benchmarks/bench_multiply.py --kernel "$build/benchmarks/bench_kernel" \
  --plain-module "$build/benchmarks" "$@"
python benchmarks/bench_access.py $([[ " $* " == *" --markdown "* ]] && echo --markdown)
python benchmarks/bench_members.py $([[ " $* " == *" --markdown "* ]] && echo --markdown)
python benchmarks/bench_growth.py $([[ " $* " == *" --markdown "* ]] && echo --markdown)
python benchmarks/bench_sort.py $([[ " $* " == *" --markdown "* ]] && echo --markdown)
python benchmarks/bench_arrow.py $([[ " $* " == *" --markdown "* ]] && echo --markdown)
python benchmarks/bench_convert.py $([[ " $* " == *" --markdown "* ]] && echo --markdown)
python benchmarks/bench_pickle.py $([[ " $* " == *" --markdown "* ]] && echo --markdown)
python benchmarks/bench_threads.py $([[ " $* " == *" --markdown "* ]] && echo --markdown)
# Multiplies on an interpreter pool (Python 3.14 and later).
if python -c 'import sys; sys.exit(sys.version_info < (3, 14))'; then
  python benchmarks/bench_interpreters.py $([[ " $* " == *" --markdown "* ]] && echo --markdown)
fi
# Threads sharing a vector, on the free-threaded interpreter that the tests use
# (built once by tests/free_threaded_python.sh), in an environment of its own.
free_threaded="$(bash tests/free_threaded_python.sh | tail -n 1)"
"$free_threaded" -m venv build/bench-free-threaded
build/bench-free-threaded/bin/python -m pip install -q .
build/bench-free-threaded/bin/python benchmarks/bench_free_threading.py \
  $([[ " $* " == *" --markdown "* ]] && echo --markdown)
