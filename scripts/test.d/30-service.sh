#!/bin/sh
# The stand-in game service: install its packages when missing or stale, type-check, run its tests.
set -eu
cd "$(dirname "$0")/../.."
. scripts/lib/env.sh
service=sim/service

if [ ! -f "$service/node_modules/.package-lock.json" ] ||
   [ "$service/package-lock.json" -nt "$service/node_modules/.package-lock.json" ]; then
  echo "30-service: installing packages"
  npm --prefix "$service" ci --no-audit --no-fund
fi

echo "30-service: type check"
npm --prefix "$service" run --silent typecheck

echo "30-service: tests"
npm --prefix "$service" test --silent
