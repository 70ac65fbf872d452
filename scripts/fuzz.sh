#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time.
# FUZZ_SECONDS sets the time per target (default 30).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-30}
CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPRAVIX_FUZZ=ON -DPRAVIX_GUI=OFF -DPRAVIX_TESTS=OFF -DPRAVIX_BENCH=OFF \
  -DPRAVIX_SANITIZE=address,undefined -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link
cmake --build build-fuzz -j "$(nproc)"
shopt -s nullglob
for f in build-fuzz/bin/fuzz_*; do
  corpus="tests/fuzz/corpus/$(basename "$f")"
  mkdir -p "build-fuzz/corpus/$(basename "$f")"
  echo "-- $(basename "$f") for ${seconds}s"
  seeds=()
  [ -d "$corpus" ] && seeds=("$corpus")
  "$f" -max_total_time="$seconds" -print_final_stats=1 "build-fuzz/corpus/$(basename "$f")" "${seeds[@]}"
done
