#!/usr/bin/env bash
# Runs every test of the project: installs what is missing (scripts/setup.sh test), then each
# stage in scripts/test.d/ in name order. Fails when any stage fails, after running them all.
# The stages share their build folders: build/ (10-native) serves 40-web and 50-window,
# build-asan (20-sanitizers) serves 60-fuzz, and the compiler cache (scripts/lib/env.sh) lets
# build-client (45-client) compile only what its web mode changes.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh test || exit 1
. scripts/lib/env.sh

failed=()
for stage in scripts/test.d/*.sh; do
  [ -e "$stage" ] || continue
  echo "=== stage $(basename "$stage")"
  start=$(date +%s)
  if bash "$stage"; then
    echo "=== stage $(basename "$stage") passed in $(( $(date +%s) - start )) s"
  else
    echo "=== stage $(basename "$stage") FAILED in $(( $(date +%s) - start )) s"
    failed+=("$(basename "$stage")")
  fi
done
if ((${#failed[@]})); then
  echo "failed stages: ${failed[*]}"
  exit 1
fi
echo "all stages passed"
