#!/usr/bin/env bash
# The native build (with the launcher when its parts are present) and its
# unit and integration tests.
set -euo pipefail
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQELM_BUILD_LAUNCHER=ON -DQELM_TEST_HOOKS=ON > build-configure.log 2>&1 || {
  cat build-configure.log; exit 1; }
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)" --timeout 300 --label-exclude window
