#!/usr/bin/env bash
# Configures and builds the project into build/ (or $POMELARO_BUILD_DIR).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${POMELARO_BUILD_DIR:-$root/build}"
# The run and test scripts talk to the local service: a development build.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${POMELARO_BUILD_TYPE:-RelWithDebInfo}" \
  -DPOMELARO_DEVELOPMENT=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)"
