#!/usr/bin/env bash
# Builds and runs the engine benchmark: SHA-256 of a 16 MiB map and gzip -9
# of a 2 MiB replay, each beside coreutils sha256sum and gzip -9 on the same
# bytes in the same run. Usage: bench/engine/run.sh [runs]
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib/env.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQELM_BUILD_LAUNCHER=OFF \
  -DQELM_BUILD_TESTS=OFF > build-bench.configure.log
cmake --build build-bench --target qelm_engine_bench > build-bench.build.log || {
  cat build-bench.build.log; exit 1; }
build-bench/bench/engine/qelm_engine_bench "${1:-15}"
