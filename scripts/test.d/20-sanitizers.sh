#!/usr/bin/env bash
# The command bodies, the dispatcher and the platform services under
# AddressSanitizer with UndefinedBehaviorSanitizer, and under ThreadSanitizer.
set -euo pipefail
jobs=$(nproc)
for kind in "address,undefined:build-asan" "thread:build-tsan"; do
  sanitize=${kind%%:*}
  dir=${kind##*:}
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQELM_BUILD_LAUNCHER=OFF \
    -DQELM_SANITIZE="$sanitize" -DQELM_TEST_HOOKS=ON > "$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; exit 1; }
  cmake --build "$dir" -j"$jobs"
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp" \
  ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1" \
    ctest --test-dir "$dir" --output-on-failure -j"$jobs" --timeout 300 --label-exclude window
done
