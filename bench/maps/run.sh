#!/usr/bin/env bash
# Builds the launcher (with its automation hook) and the map bench script, then measures the map
# reader and the 8 MiB digest in the launcher's window under Xvfb. Usage: run.sh [runs]
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib/env.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQELM_TEST_HOOKS=ON > build-configure.log 2>&1 || {
  cat build-configure.log; exit 1; }
cmake --build build -j"$(nproc)" --target qelm80z-launcher
node bench/maps/build.mjs build/bench/maps
xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \
  node bench/maps/bench.mjs build/qelm80z-launcher build/bench/maps/map-bench.js "${1:-7}" \
  2> >(grep -v -i -E 'pipewire|rtkit|portal|dbus-daemon|SpiRegistry' >&2)
