#!/usr/bin/env bash
# Every fuzz target for a short fixed time over its kept corpus, then the page's readers of
# outside bytes under generated input. Longer runs: scripts/fuzz.sh <seconds>, and
# QELM_FUZZ_MS=<ms per property> npm --prefix web run fuzz. The fuzz targets are built in the
# clang build of 20-sanitizers, which has compiled the code they share by then.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib/env.sh
bash scripts/fuzz.sh "${QELM_FUZZ_SECONDS:-15}"
QELM_FUZZ_MS="${QELM_FUZZ_MS:-3000}" npm --prefix web run --silent fuzz
