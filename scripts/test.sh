#!/usr/bin/env bash
# Builds and runs every test: the normal build (core, CLI and the desktop programs
# offscreen), all of them again under AddressSanitizer and UndefinedBehaviorSanitizer,
# the engine, simulator and desktop programs under ThreadSanitizer, and a bounded
# fuzzing run.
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
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPRAVIX_SANITIZE=thread -DPRAVIX_GUI=ON -DPRAVIX_BENCH=OFF
cmake --build build-tsan -j "$jobs"
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -j "$jobs" -R 'test_(engine|sim|port)'
# The desktop programs' tests, with the worker's hand-over to the window among them.
# Qt is not instrumented: its event queue's locks and its own threads' memory are left
# out, so only our code is judged. A race between the worker and the window shows
# here; anything a worker hands over behind Qt's locks must therefore be Qt's own
# (a call queued by name), not memory of ours. The X11 hotkey test starts its X
# server and key presses with fork() from a program that already has threads, which
# the sanitizer refuses.
TSAN_OPTIONS=halt_on_error=1:ignore_noninstrumented_modules=1 \
  ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L gui -E x11

echo "== fuzzing"
scripts/fuzz.sh

echo "All tests passed."
