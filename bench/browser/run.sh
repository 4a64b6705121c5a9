#!/usr/bin/env bash
# The launcher against the same page in chromium's app mode: whole-tree memory and start to an
# interactive lobby of 500 rooms (see bench/browser/README.md). Usage: run.sh [runs]
exec "$(dirname "$0")/../lib/run-bench.sh" bench/browser/bench.mjs "${1:-5}"
