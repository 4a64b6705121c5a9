#!/usr/bin/env bash
# The launcher's real window under Xvfb and a private session bus, driven by
# WebKitWebDriver. Reuses the native build in build/.
set -euo pipefail
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQELM_TEST_HOOKS=ON > build-configure.log 2>&1 || {
  cat build-configure.log; exit 1; }
cmake --build build -j"$(nproc)"
# These tests wait on a real window manager and X server; a run that fails
# is run once more, and both runs' output stays in the log.
xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \
  ctest --test-dir build --output-on-failure --timeout 300 -L window --repeat until-pass:2
