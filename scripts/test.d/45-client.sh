#!/bin/sh
# The game-service client, session, server nodes and sign-in pages in Debian's chromium against
# the stand-in service, which the tests start themselves. (Their unit tests run in 40-web.)
set -eu
cd "$(dirname "$0")/../.."
export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1

for dir in web sim/service; do
  if [ ! -f "$dir/node_modules/.package-lock.json" ] || [ "$dir/package-lock.json" -nt "$dir/node_modules/.package-lock.json" ]; then
    echo "45-client: installing packages in $dir"
    npm --prefix "$dir" ci --no-audit --no-fund
  fi
done

echo "45-client: pages against the stand-in service"
(cd web && node --test --test-concurrency=1 --test-reporter=spec tests/client/)
