#!/usr/bin/env bash
# Builds and starts the launcher. When the game-service stand-in is present it
# runs beside the launcher and is stopped when the launcher exits.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > build-configure.log 2>&1 || {
  cat build-configure.log; exit 1; }
cmake --build build -j"$(nproc)" --target qelm80z-launcher

service=
stop_service() {
  if [ -n "$service" ]; then
    kill -- -"$service" 2>/dev/null || kill "$service" 2>/dev/null || true
    wait "$service" 2>/dev/null || true
  fi
}
if [ -f sim/service/package.json ]; then
  [ -d sim/service/node_modules ] || npm --prefix sim/service install --no-audit --no-fund
  setsid npm --prefix sim/service start &
  service=$!
  trap stop_service EXIT
fi
status=0
./build/qelm80z-launcher "$@" || status=$?
exit $status
