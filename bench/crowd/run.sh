#!/usr/bin/env bash
# The lobby under a crowd in the launcher's window: key answers and memory given back (see
# bench/crowd/README.md). Usage: run.sh [runs]; QELM_CROWD_BASELINE=<another launcher build>
# alternates the runs between that build and this one.
exec "$(dirname "$0")/../lib/run-bench.sh" bench/crowd/bench.mjs "${1:-5}" --window-manager
