#!/usr/bin/env bash
# Every fuzz target for a short fixed time over its kept corpus. Longer runs:
# scripts/fuzz.sh <seconds>.
set -euo pipefail
bash scripts/fuzz.sh "${QELM_FUZZ_SECONDS:-15}"
