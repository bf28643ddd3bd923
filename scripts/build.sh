#!/usr/bin/env bash
# Configures (once) and builds QuorEd into build/ with Ninja.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${QUORED_BUILD_DIR:-build}
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
fi
# Two cores is the smallest machine we build on; use what is there.
cmake --build "$BUILD_DIR" -j "$(nproc)"
