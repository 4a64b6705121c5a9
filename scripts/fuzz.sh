#!/usr/bin/env bash
# Builds the fuzz targets in the clang build with AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan, shared with the sanitizer tests)
# and runs each over its kept corpus.
#   scripts/fuzz.sh [seconds per target] [target ...]
# CI runs it for a few seconds a target; run it for hours to search deeper.
# New inputs go to a scratch corpus; findings (crash-*, leak-*, timeout-*) land
# in build-asan/findings and fail the run.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/env.sh
. scripts/lib/build.sh
seconds=${1:-60}
shift || true
dir=$asan_dir
configure_asan_build
targets=("$@")
if ((${#targets[@]} == 0)); then
  mapfile -t targets < <(sed -n 's/^qelm_fuzz_target(\([a-z_]*\).*/\1/p' fuzz/CMakeLists.txt)
fi
cmake --build "$dir" -j"${FUZZ_JOBS:-$(nproc)}" --target "${targets[@]}"
mkdir -p "$dir/findings"

# fuzz_one <target>: one target for its time over its kept corpus; its output goes to its log.
fuzz_one() {
  local target=$1 scratch="$dir/corpus/$1"
  mkdir -p "$scratch"
  ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    "$dir/fuzz/$target" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$dir/findings/$target-" \
    "$scratch" "fuzz/corpus/$target" > "$dir/$target.log" 2>&1
}

# Each target runs on one core: as many run side by side as there are cores, each for its full
# time, and the results are told in the targets' order once all have ended.
jobs=${FUZZ_JOBS:-$(nproc)}
declare -A status
running=()
for target in "${targets[@]}"; do
  echo "--- $target ($seconds s)"
  fuzz_one "$target" &
  running+=("$!:$target")
  if ((${#running[@]} >= jobs)); then
    entry=${running[0]}
    running=("${running[@]:1}")
    wait "${entry%%:*}" && status[${entry#*:}]=0 || status[${entry#*:}]=1
  fi
done
for entry in "${running[@]}"; do
  wait "${entry%%:*}" && status[${entry#*:}]=0 || status[${entry#*:}]=1
done

failed=()
for target in "${targets[@]}"; do
  if [ "${status[$target]}" != 0 ]; then
    echo "--- $target: finding"
    tail -n 40 "$dir/$target.log"
    failed+=("$target")
  else
    echo "--- $target: $(grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$dir/$target.log" | tr '\n' ' ')"
  fi
done
if ((${#failed[@]})); then
  echo "fuzz findings in: ${failed[*]} (inputs in $dir/findings)"
  exit 1
fi
