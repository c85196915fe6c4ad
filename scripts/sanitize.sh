#!/usr/bin/env bash
# Two checking passes, slow: run them on demand, not in every CI run.
#  1. AddressSanitizer and UndefinedBehaviorSanitizer: every test, built into
#     build-sanitize/ (or $POMELARO_SANITIZE_DIR). Extra arguments go to this
#     pass's ctest (for example -R tst_playback).
#  2. ThreadSanitizer: the tests that hand work between threads (covers,
#     lists, the watch screen, playback), built into build-tsan/ (or
#     $POMELARO_TSAN_DIR). POMELARO_TSAN=0 skips it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${POMELARO_SANITIZE_DIR:-$root/build-sanitize}"
tsan_build="${POMELARO_TSAN_DIR:-$root/build-tsan}"
jobs="${POMELARO_JOBS:-$(nproc)}"
bash "$root/scripts/setup.sh"
export QT_QPA_PLATFORM=offscreen

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPOMELARO_DEVELOPMENT=ON \
  -DPOMELARO_SANITIZE="${POMELARO_SANITIZE:-address,undefined}" -DPOMELARO_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --parallel "$jobs"
# Leaks are not checked: Qt, fontconfig and GStreamer keep process-long
# allocations that LeakSanitizer would report.
(
  cd "$build"
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1:strict_string_checks=1}"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
  ctest --output-on-failure --parallel "$jobs" --timeout 900 "$@"
)

if [ "${POMELARO_TSAN:-1}" != 0 ]; then
  threaded=(tst_posters tst_catalog tst_catalog_scroll tst_watchview tst_playback)
  # The tools run during the build are instrumented too; their reports are
  # Qt's (see the suppressions) and must not stop the build.
  export TSAN_OPTIONS="suppressions=$root/scripts/tsan.supp report_signal_unsafe=0"
  cmake -S "$root" -B "$tsan_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPOMELARO_DEVELOPMENT=ON \
    -DPOMELARO_SANITIZE=thread -DPOMELARO_BUILD_BENCH=OFF >/dev/null
  TSAN_OPTIONS="$TSAN_OPTIONS exitcode=0" cmake --build "$tsan_build" --parallel "$jobs" --target "${threaded[@]}"
  cd "$tsan_build"
  export TSAN_OPTIONS="$TSAN_OPTIONS halt_on_error=1 exitcode=66"
  ctest --output-on-failure --parallel "$jobs" --timeout 900 -R "^($(IFS='|'; echo "${threaded[*]}"))\$"
fi
