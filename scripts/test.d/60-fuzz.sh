#!/usr/bin/env bash
# Every fuzz target for a short fixed time over its kept corpus, then the page's readers of
# outside bytes under generated input. Longer runs: scripts/fuzz.sh <seconds>, and
# QELM_FUZZ_MS=<ms per property> npm --prefix web run fuzz.
set -euo pipefail
bash scripts/fuzz.sh "${QELM_FUZZ_SECONDS:-15}"
QELM_FUZZ_MS="${QELM_FUZZ_MS:-3000}" npm --prefix web run --silent fuzz
