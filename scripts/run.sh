#!/usr/bin/env bash
# Sets up, builds and starts QuorEd. With a demo level generated into
# build/demo it opens that level; extra arguments are passed to quored.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
BUILD_DIR=${QUORED_BUILD_DIR:-build}
RUN_DIR="$BUILD_DIR/run"
mkdir -p "$RUN_DIR"
ARGS=("$@")
if [ ${#ARGS[@]} -eq 0 ] && [ -x "$BUILD_DIR/quored-tool" ] && "$BUILD_DIR/quored-tool" --help 2>/dev/null | grep -q make-demo; then
  if [ ! -f "$BUILD_DIR/demo/sample-130.swp" ]; then
    "$BUILD_DIR/quored-tool" make-demo "$BUILD_DIR/demo"
  fi
  ARGS=("$(pwd)/$BUILD_DIR/demo/sample-130.swp")
fi
cd "$RUN_DIR"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display found; starting QuorEd on a virtual X server" >&2
  exec xvfb-run -a -s "-screen 0 1280x1024x24" ../quored "${ARGS[@]}"
fi
exec ../quored "${ARGS[@]}"
