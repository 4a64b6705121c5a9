#!/usr/bin/env bash
# The launcher's real window under Xvfb and a private session bus, driven by WebKitWebDriver:
# the tests labelled `window` of the native build of 10-native (built here only when missing).
# No retry: a window test waits for the state it needs, so a failure is a fault.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib/env.sh
. scripts/lib/build.sh
configure_once build "${native_build[@]}" -DQELM_BUILD_LAUNCHER=ON
cmake --build build -j"$(nproc)"
xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \
  ctest --test-dir build --output-on-failure --timeout 300 -L window
