#!/usr/bin/env bash
# Fuzzes each target for the given number of seconds (default 60) with libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer: the docstring toolkit's three
# and the vector classes' importers of Arrow data, pickled states and buffers (in
# an embedded interpreter of the `python` on PATH, which needs pybind11 installed
# for the build). New inputs go to
# build/fuzz/corpus/<target>; the seed corpus in the repository is only read.
# Usage: bash tests/fuzz/run.sh [seconds] [target...]
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(parse_render args normalize arrow_import vector_state buffer_import)

if ! command -v clang++ >/dev/null || ! dpkg -s libclang-rt-14-dev >/dev/null 2>&1; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
    clang libclang-rt-14-dev >/dev/null
fi

build=build/fuzz
sanitizers="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=all"
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTAMRIX_FUZZ=ON -DCMAKE_CXX_FLAGS="$sanitizers" -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=OFF \
  -DPython_EXECUTABLE="$(command -v python)" -Dpybind11_DIR="$(python -m pybind11 --cmakedir)" >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/#/fuzz_}"

# The seed corpus of each target (the two signature targets share one).
declare -A seeds=([parse_render]=signatures [args]=signatures [normalize]=normalize [arrow_import]=arrow
               [vector_state]=state [buffer_import]=buffer)

for name in "${targets[@]}"; do
  mkdir -p "$build/corpus/$name"
  echo "== fuzz_$name for ${seconds}s"
  options=""
  # (the embedded interpreter keeps what it allocates until the process ends)
  case "$name" in arrow_import | vector_state | buffer_import) options="detect_leaks=0" ;; esac
  ASAN_OPTIONS="$options" "$build/tests/fuzz/fuzz_$name" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
    -artifact_prefix="$build/$name-" \
    "$build/corpus/$name" "tests/fuzz/corpus/${seeds[$name]}" 2>&1 | grep -E "^(stat::|Done|==|INFO: )|DONE|ERROR|SUMMARY"
done
