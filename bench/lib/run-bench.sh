#!/usr/bin/env bash
# Builds the launcher's test build (WebDriver automation) with the web UI for the local
# stand-in service in build-bench/, with the stand-in engine beside it, then runs a bench script under Xvfb and a private session
# bus; as root in a private network namespace, as the stand-in service takes 127.0.0.1:7350.
# Usage: bench/lib/run-bench.sh <bench script> <runs> [--window-manager]; with --window-manager the
# script runs under a window manager (tests/window/with-window-manager.sh), for benches that focus
# the window and send it keys.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib/env.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQELM_WEB_MODE=local-service \
  -DQELM_TEST_HOOKS=ON -DQELM_BUILD_TESTS=OFF -DQELM_BUILD_SIM=ON > build-bench.configure.log 2>&1 || {
  cat build-bench.configure.log; exit 1; }
cmake --build build-bench -j"${QELM_BUILD_JOBS:-$(nproc)}" --target qelm80z-launcher qelm80z_sim

wm=""
if [ "${3:-}" = --window-manager ]; then wm=tests/window/with-window-manager.sh; fi
run="xvfb-run -a -s '-screen 0 1600x1000x24' dbus-run-session -- $wm node $1 build-bench/qelm80z-launcher build-bench/dist-local-service $2"
if [ "$(id -u)" = 0 ]; then
  unshare -n sh -c "ip link set lo up; $run"
else
  sh -c "$run"
fi 2> >(grep -v -i -E 'pipewire|rtkit|portal|dbus-daemon|SpiRegistry' >&2)
