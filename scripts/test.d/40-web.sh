#!/usr/bin/env bash
# Web UI stage: install (when needed), type check, unit tests, build into dist/, and the
# browser tests of the built page in Debian's chromium. Run from the repository root.
set -euo pipefail
cd "$(dirname "$0")/../.."

export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1
export CI="${CI:-}"

if [ ! -f web/node_modules/.package-lock.json ] || [ web/package-lock.json -nt web/node_modules/.package-lock.json ]; then
  echo "== web: npm ci"
  npm --prefix web ci --no-audit --no-fund
fi

echo "== web: type check"
npm --prefix web run --silent typecheck

echo "== web: unit tests"
(cd web && npx vitest run --reporter=default)

echo "== web: byte-handling unit tests in chromium"
(cd web && npx vitest run -c vitest.browser.config.ts --reporter=default)

echo "== web: build"
(cd web && npx vite build --logLevel warn)

echo "== web: browser tests"
(cd web && node --test --test-concurrency=1 --test-reporter=spec tests/e2e/)
