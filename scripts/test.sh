#!/usr/bin/env bash
# Sets up, builds and runs every test (window and GL tests under xvfb-run).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
BUILD_DIR=${QUORED_BUILD_DIR:-build}
# Keep the suite within two cores' worth of parallel work on small machines.
JOBS=$(nproc)
[ "$JOBS" -gt 4 ] && JOBS=4
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS"
