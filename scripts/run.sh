#!/usr/bin/env bash
# Sets up, builds and starts QuorEd on the bundled demo level. The demo level
# is generated into build/demo (again only when quored-tool has been rebuilt
# since). Arguments are passed to quored instead of the demo level's path,
# e.g. `scripts/run.sh /path/to/be-130.swp`.
set -euo pipefail
CALLER_DIR=$(pwd)
cd "$(dirname "$0")/.."
ROOT=$(pwd)
scripts/setup.sh
scripts/build.sh
BUILD_DIR=${QUORED_BUILD_DIR:-build}
case "$BUILD_DIR" in /*) ;; *) BUILD_DIR="$ROOT/$BUILD_DIR" ;; esac

# The executables live beside their sources' CMake directory.
find_program() {
  for candidate in "$BUILD_DIR/src/$1" "$BUILD_DIR/$1"; do
    if [ -x "$candidate" ]; then
      echo "$candidate"
      return 0
    fi
  done
  echo "run: $1 was not built in $BUILD_DIR" >&2
  return 1
}
QUORED=$(find_program quored)
TOOL=$(find_program quored-tool)

# Paths given by the user are taken from where run.sh was started.
ARGS=()
for arg in "$@"; do
  if [ -e "$CALLER_DIR/$arg" ] || [ -e "$arg" ]; then
    ARGS+=("$(cd "$CALLER_DIR" && realpath -- "$arg")")
  else
    ARGS+=("$arg")
  fi
done
if [ ${#ARGS[@]} -eq 0 ]; then
  DEMO_DIR="$BUILD_DIR/demo"
  DEMO_SWP="$DEMO_DIR/sample-130.swp"
  if [ ! -f "$DEMO_SWP" ] || [ "$TOOL" -nt "$DEMO_SWP" ]; then
    echo "run: writing the demo level into $DEMO_DIR" >&2
    "$TOOL" make-demo "$DEMO_DIR" >/dev/null
  fi
  ARGS=("$DEMO_SWP")
fi

RUN_DIR="$BUILD_DIR/run"
mkdir -p "$RUN_DIR"
cd "$RUN_DIR"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display found; starting QuorEd on a virtual X server" >&2
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$QUORED" "${ARGS[@]}"
fi
exec "$QUORED" "${ARGS[@]}"
