#!/usr/bin/env bash
# The built page: sizes of what /login loads, and navigation to an interactive lobby of 500
# rooms in the launcher's window (see bench/page/README.md). Usage: run.sh [runs]
exec "$(dirname "$0")/../lib/run-bench.sh" bench/page/bench.mjs "${1:-9}"
