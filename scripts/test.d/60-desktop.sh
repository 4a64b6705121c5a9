#!/usr/bin/env bash
# Tests that need a display, a window manager or a session bus (ctest label
# `window`): the real launcher window, the tray icon against a fake tray
# host, notifications against a fake notification server. They run on a
# private X display with openbox and a private session bus.
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > build-configure.log 2>&1 || {
    cat build-configure.log; exit 1; }
fi
cmake --build build -j"$(nproc)"
xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- bash -c '
  openbox > /dev/null 2>&1 &
  wm=$!
  trap "kill $wm 2>/dev/null" EXIT
  for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.05; done
  ctest --test-dir build --output-on-failure --timeout 300 -L window
'
