#!/bin/sh
# Configures and builds Velmora with Ninja: every target, or only those that
# VELMORA_BUILD_TARGETS names (separated by spaces) and what they need.
#   scripts/build.sh [BUILD_DIR] [extra CMake options...]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
[ $# -gt 0 ] && shift
cmake -S "$root" -B "$build" -G Ninja "$@" >/dev/null
if [ -n "${VELMORA_BUILD_TARGETS:-}" ]; then
  # shellcheck disable=SC2086 # one word a target
  cmake --build "$build" --target $VELMORA_BUILD_TARGETS
else
  cmake --build "$build"
fi
