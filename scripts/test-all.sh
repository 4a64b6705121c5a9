#!/usr/bin/env bash
# Runs every test of the project: installs what is missing, then each stage
# in scripts/test.d/ in name order. Fails when any stage fails, after running
# them all.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh || exit 1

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
