#!/usr/bin/env bash
# Builds and starts the launcher. The web UI is built for the local stand-in game service
# (QELM_WEB_MODE=local-service: 127.0.0.1:7350, no TLS; set QELM_WEB_MODE=production for the
# shipped service), and the stand-in runs beside the launcher, keeping its accounts, its session
# key and what was played in the user's data folder so that they and remembered sign-ins survive
# a restart. It is stopped when the launcher exits.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh run
. scripts/lib/env.sh
. scripts/lib/build.sh
. scripts/lib/local-run.sh

# A build folder of its own, so that a warm start finds it configured and built.
web_mode="${QELM_WEB_MODE:-local-service}"
dir=build-run
configure_once "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$unity_build" -DQELM_WEB_MODE="$web_mode" -DQELM_TEST_HOOKS=OFF \
  -DQELM_BUILD_TESTS=OFF
cmake --build "$dir" -j"$(nproc)" --target qelm80z-launcher qelm80z_sim

service=
stop_service() {
  if [ -n "$service" ]; then
    kill -- -"$service" 2>/dev/null || kill "$service" 2>/dev/null || true
    wait "$service" 2>/dev/null || true
  fi
}
service_url=http://127.0.0.1:7350
if [ "$web_mode" = local-service ] && [ -f sim/service/package.json ]; then
  if curl -sf -o /dev/null "$service_url/healthcheck"; then
    echo "run: a game service already answers at $service_url; using it"
  else
    if [ ! -f sim/service/node_modules/.package-lock.json ] ||
       [ sim/service/package-lock.json -nt sim/service/node_modules/.package-lock.json ]; then
      npm --prefix sim/service ci --no-audit --no-fund
    fi
    state="${XDG_DATA_HOME:-$HOME/.local/share}/com.qelm80z.launcher/local-service"
    mkdir -p "$state"
    chmod 700 "$state"
    if [ ! -s "$state/session.key" ]; then
      (umask 077 && head -c 32 /dev/urandom | base64 > "$state/session.key")
    fi
    local_service_args "$state"
    QELM_SESSION_KEY="$(cat "$state/session.key")" \
      setsid npm --prefix sim/service start -- "${local_service_args[@]}" &
    service=$!
    trap stop_service EXIT
    for _ in $(seq 100); do
      curl -sf -o /dev/null "$service_url/healthcheck" && break
      kill -0 "$service" 2>/dev/null || { echo "run: the stand-in service did not start" >&2; exit 1; }
      sleep 0.2
    done
  fi
fi
status=0
# The engine beside the launcher is the stand-in in every web mode.
env "${local_engine_env[@]}" "./$dir/qelm80z-launcher" "$@" || status=$?
exit $status
