#!/usr/bin/env bash
# Builds the launcher with the stand-in engine beside it and measures the time from a launch in
# the page to "running" under Xvfb and a private session bus. Usage: run.sh [runs]
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib/env.sh
cmake -S . -B build-client -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQELM_WEB_MODE=local-service \
  -DQELM_BUILD_TESTS=OFF -DQELM_BUILD_SIM=ON > build-client.configure.log 2>&1 || {
  cat build-client.configure.log; exit 1; }
cmake --build build-client -j"$(nproc)" --target qelm80z-launcher qelm80z_sim
xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \
  node bench/game/launch.mjs build-client/qelm80z-launcher "${1:-9}" \
  2> >(grep -v -i -E 'pipewire|rtkit|portal|dbus-daemon|SpiRegistry' >&2)
