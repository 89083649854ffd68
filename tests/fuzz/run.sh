#!/usr/bin/env bash
# Fuzzes each target for the given number of seconds (default 60) with libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer. New inputs go to
# build/fuzz/corpus/<target>; the seed corpus in the repository is only read.
# Usage: bash tests/fuzz/run.sh [seconds] [target...]
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(parse_render args normalize)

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
  -DTAMRIX_BUILD_MODULE=OFF -DTAMRIX_FUZZ=ON -DCMAKE_CXX_FLAGS="$sanitizers" >/dev/null
cmake --build "$build" -j "$(nproc)"

# The seed corpus of each target (the two signature targets share one).
declare -A seeds=([parse_render]=signatures [args]=signatures [normalize]=normalize)

for name in "${targets[@]}"; do
  mkdir -p "$build/corpus/$name"
  echo "== fuzz_$name for ${seconds}s"
  "$build/tests/fuzz/fuzz_$name" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
    "$build/corpus/$name" "tests/fuzz/corpus/${seeds[$name]}" 2>&1 | grep -E "^(stat::|Done|==|INFO: )|ERROR|SUMMARY"
done
