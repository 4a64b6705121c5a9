#!/usr/bin/env bash
# The command bodies, the dispatcher and the platform services under AddressSanitizer with
# UndefinedBehaviorSanitizer (the clang build that 60-fuzz also uses), and under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib/env.sh
. scripts/lib/build.sh
jobs=$(nproc)

configure_asan_build
cmake --build "$asan_dir" -j"$jobs"
ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1" \
  ctest --test-dir "$asan_dir" --output-on-failure -j"$jobs" --timeout 300 --label-exclude window

configure_once build-tsan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1 "$unity_build" \
  -DQELM_BUILD_LAUNCHER=OFF -DQELM_SANITIZE=thread -DQELM_TEST_HOOKS=ON
cmake --build build-tsan -j"$jobs"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp" \
  ctest --test-dir build-tsan --output-on-failure -j"$jobs" --timeout 300 --label-exclude window
