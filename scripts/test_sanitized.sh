#!/usr/bin/env bash
# Builds the whole suite with AddressSanitizer and UndefinedBehaviorSanitizer
# in its own build directory and runs it, so that memory faults and undefined
# behaviour fail the run instead of passing silently. Benchmarks are left out.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
BUILD_DIR=${QUORED_SANITIZE_BUILD_DIR:-build-asan}
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUORED_SANITIZE=ON -DQUORED_BUILD_BENCH=OFF
fi
cmake --build "$BUILD_DIR" -j "$(nproc)"
JOBS=$(nproc)
[ "$JOBS" -gt 4 ] && JOBS=4
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS"
