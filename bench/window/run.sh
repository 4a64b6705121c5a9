#!/usr/bin/env bash
# Builds the launcher's bench build and the webview floor, then measures them
# side by side under Xvfb and a private session bus. Usage: run.sh [runs]
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib/env.sh
floor_source=${QELM_FLOOR_SOURCE:-}
for candidate in /work/shared/bench/webview-floor ../shared/bench/webview-floor; do
  [ -z "$floor_source" ] && [ -f "$candidate/CMakeLists.txt" ] && floor_source=$candidate
done
[ -n "$floor_source" ] || { echo "webview-floor sources not found (set QELM_FLOOR_SOURCE)"; exit 1; }

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQELM_TEST_HOOKS=ON > build-configure.log 2>&1 || {
  cat build-configure.log; exit 1; }
cmake --build build -j"${QELM_BUILD_JOBS:-$(nproc)}" --target qelm80z-launcher-bench qelm80z_sim
cmake -S "$floor_source" -B build/webview-floor -G Ninja > /dev/null
cmake --build build/webview-floor

# QELM_BENCH_CPUS (such as 6,7) pins the programs to those cores.
pin=()
if [ -n "${QELM_BENCH_CPUS:-}" ]; then pin=(taskset -c "$QELM_BENCH_CPUS"); fi
xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- "${pin[@]}" \
  node bench/window/bench.mjs build/bench/window/qelm80z-launcher-bench build/webview-floor/webview-floor "${1:-5}" build/qelm80z \
  2> >(grep -v -i -E 'pipewire|rtkit|portal|dbus-daemon|SpiRegistry' >&2)
