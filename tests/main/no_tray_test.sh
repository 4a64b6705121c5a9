#!/usr/bin/env bash
# Started on a display but without a session bus, the launcher cannot create
# its tray icon: start-up is abandoned with code 101 and one message, and no
# launcher keeps running. Usage: no_tray_test.sh <launcher>
set -uo pipefail
launcher=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
errors=$(env -u DBUS_SESSION_BUS_ADDRESS DBUS_SESSION_BUS_ADDRESS="unix:path=$home/no-bus" \
  HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
  XDG_STATE_HOME="$home/state" timeout 60 "$launcher" 2>&1 >/dev/null)
status=$?
if [ "$status" -ne 101 ]; then
  echo "exit code $status, expected 101; standard error:"; echo "$errors"; exit 1
fi
if ! grep -qx "error while setting up the QELM80Z launcher: no session bus for the tray icon: .*" <<<"$errors"; then
  echo "no set-up failure message; standard error:"; echo "$errors"; exit 1
fi
echo "ok: the launcher ended with 101 without a tray icon"
