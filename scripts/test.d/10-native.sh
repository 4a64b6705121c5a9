#!/usr/bin/env bash
# The native build with the launcher and its test hooks, and its unit and integration tests.
# 40-web uses the web UI this build embeds, and 50-window runs the window tests of this build.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib/env.sh
. scripts/lib/build.sh
configure_once build "${native_build[@]}" -DQELM_BUILD_LAUNCHER=ON
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)" --timeout 300 --label-exclude window
