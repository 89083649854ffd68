#!/usr/bin/env bash
# Installs what the tests need, builds and installs the module, then runs every
# C++ test (CTest, also under AddressSanitizer and UndefinedBehaviorSanitizer),
# the Python tests against the installed module and against a sanitized build,
# the documentation build, and the Python tests again for every other build the
# module supports: pybind11 2.13, and each other CPython found under pyenv.
# Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS

# System packages: GoogleTest for the C++ tests.
if ! dpkg -s libgtest-dev >/dev/null 2>&1; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
    libgtest-dev cmake >/dev/null
fi

# The module (with the newest pybind11 the build requirements admit) and the
# test tools, from the one list in pyproject.toml.
python -m pip install -q ".[test]"

# C++ tests, including the injection tests against an embedded interpreter.
build=build/tests
cmake -S . -B "$build" -DTAMRIX_BUILD_TESTS=ON -Dpybind11_DIR="$(python -m pybind11 --cmakedir)"
cmake --build "$build" -j "$(nproc)"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"

# The same C++ tests of the core and the docstring toolkit, and the fuzz corpus
# replays, under AddressSanitizer and UndefinedBehaviorSanitizer. (GCC reports
# false maybe-uninitialized warnings inside <regex> when instrumenting.)
sanitize=build/sanitize
cmake -S . -B "$sanitize" -DTAMRIX_BUILD_TESTS=ON -DTAMRIX_BUILD_MODULE=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -Wno-maybe-uninitialized"
cmake --build "$sanitize" -j "$(nproc)"
ctest --test-dir "$sanitize" --output-on-failure -j "$(nproc)"

# The module itself built with AddressSanitizer and UndefinedBehaviorSanitizer,
# and the Python tests of its classes and calls run against it. The interpreter
# is not instrumented, so the sanitizer runtimes are preloaded into it.
asan_module=build/sanitize-module
cmake -S . -B "$asan_module" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer" \
  -Dpybind11_DIR="$(python -m pybind11 --cmakedir)"
cmake --build "$asan_module" --target tamrix_pybind -j "$(nproc)"
sanitizer_runtimes="$(g++ -print-file-name=libasan.so) $(g++ -print-file-name=libubsan.so)"
LD_PRELOAD="$sanitizer_runtimes" ASAN_OPTIONS=detect_leaks=0 PYTHONPATH="$asan_module/module" \
  python -m pytest -p no:cacheprovider tests/python/test_vector_safety.py \
  tests/python/test_fast_access.py tests/python/test_module.py tests/python/test_hostile.py \
  tests/python/test_calls.py \
  --sanitized-module="$asan_module/module"

# Every Python test against the installed module (the wheel and sdist tests,
# stubtest, mypy and the documentation build among them).
python -m pytest
python tests/dump_face.py >build/face-main.json

# The other builds, two at a time: each in a fresh virtual environment, built
# from this tree, running the Python tests (the wheel and sdist tests run once,
# above). What users read (tests/dump_face.py) must be byte for byte the same.
bash tests/run_builds.sh build/face-main.json

echo "all tests passed in $((SECONDS - started)) s"
