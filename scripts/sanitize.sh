#!/usr/bin/env bash
# Builds the project with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-sanitize/ (or $POMELARO_SANITIZE_DIR) and runs every test there. Slow:
# run it on demand, not in every CI run. Extra arguments go to ctest (for
# example -R tst_playback).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${POMELARO_SANITIZE_DIR:-$root/build-sanitize}"
jobs="${POMELARO_JOBS:-$(nproc)}"
bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPOMELARO_DEVELOPMENT=ON \
  -DPOMELARO_SANITIZE="${POMELARO_SANITIZE:-address,undefined}" -DPOMELARO_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --parallel "$jobs"
cd "$build"
export QT_QPA_PLATFORM=offscreen
# Leaks are not checked: Qt, fontconfig and GStreamer keep process-long
# allocations that LeakSanitizer would report.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1:strict_string_checks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
ctest --output-on-failure --parallel "$jobs" --timeout 900 "$@"
