#!/usr/bin/env bash
# Web UI stage: install (when needed), type check, unit tests, build into dist/, and the
# browser tests of the built page in Debian's chromium. The type check and the build into dist/
# are those of the native build's web step when 10-native has configured build/ (the step then
# does nothing unless a web source changed since); without build/ they run here.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib/env.sh

export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1
export CI="${CI:-}"

if [ ! -f web/node_modules/.package-lock.json ] || [ web/package-lock.json -nt web/node_modules/.package-lock.json ]; then
  echo "== web: npm ci"
  npm --prefix web ci --no-audit --no-fund
fi

if [ -f build/build.ninja ] && grep -q '^QELM_BUILD_LAUNCHER:BOOL=ON' build/CMakeCache.txt &&
   grep -q '^QELM_WEB_MODE:STRING=production' build/CMakeCache.txt; then
  echo "== web: type check and build into dist/ (the web step of build/)"
  cmake --build build --target qelm_assets
  built=yes
else
  echo "== web: type check"
  npm --prefix web run --silent typecheck
  built=
fi

echo "== web: unit tests"
(cd web && npx vitest run --reporter=default)

echo "== web: byte-handling unit tests in chromium"
(cd web && npx vitest run -c vitest.browser.config.ts --reporter=default)

if [ -z "$built" ]; then
  echo "== web: build"
  (cd web && npx vite build --logLevel warn)
fi

echo "== web: browser tests"
(cd web && node --test --test-concurrency=1 --test-reporter=spec tests/e2e/)
