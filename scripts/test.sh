#!/usr/bin/env bash
# Builds and runs every test: the normal build (core, CLI and the desktop programs
# offscreen), all of them again under AddressSanitizer and UndefinedBehaviorSanitizer,
# the engine and simulator under ThreadSanitizer, and a bounded fuzzing run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

jobs=$(nproc)

echo "== normal build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DPRAVIX_SANITIZE=address,undefined -DPRAVIX_GUI=ON -DPRAVIX_BENCH=OFF
cmake --build build-asan -j "$jobs"
# Qt and the system libraries are not instrumented, but the desktop programs' own
# code is; the leaks of those libraries are listed, with their reasons, in lsan.supp.
LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0" \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" -L 'core|cli|gui'

echo "== ThreadSanitizer"
# The window's side of the notification hand-over runs here through its Qt-free
# queue (test_engine). The window's own tests stay out: Qt is not instrumented, its
# painting threads and queued calls synchronize where the sanitizer cannot see, and
# their reports name no Qt function that a suppression could single out.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPRAVIX_SANITIZE=thread -DPRAVIX_GUI=OFF -DPRAVIX_BENCH=OFF
cmake --build build-tsan -j "$jobs"
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -j "$jobs" -R 'test_(engine|sim|port)'

echo "== fuzzing"
scripts/fuzz.sh

echo "All tests passed."
