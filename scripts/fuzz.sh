#!/usr/bin/env bash
# Builds every libFuzzer target with clang (ASan/UBSan) and runs each over its
# seed corpus. Fails when a target finds a crash, a leak or a slow unit.
# Usage: scripts/fuzz.sh [--long] [seconds per target] [target ...]
#   default: a short run with the default input sizes (CI);
#   --long:  inputs up to 1 MiB and a 5 s limit per unit, so that work out of
#            proportion to the input is a finding too (default 600 s a target).
set -uo pipefail
cd "$(dirname "$0")/.."
long=0
if [[ ${1:-} == --long ]]; then
  long=1
  shift
fi
secs=${1:-$((long ? 600 : 20))}
shift || true
build=build/fuzz
CC=clang CXX=clang++ cmake -S . -B $build -DQF_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 1
targets=("$@")
if ((${#targets[@]} == 0)); then
  for src in fuzz/*_fuzz.cpp; do targets+=("$(basename "$src" .cpp)"); done
fi
cmake --build $build -j "$(nproc)" --target "${targets[@]}" || exit 1
limits=(-timeout=10)
((long)) && limits=(-max_len=1048576 -timeout=5 -report_slow_units=5)
# One target a core at a time: the runs are independent, and CI's time is short.
run_one() {
  local name=$1 seeds=fuzz/corpus/${1%_fuzz} work=$build/corpus/${1%_fuzz} log=$build/$1.log
  mkdir -p "$work" "$build/artifacts"
  local args=("$work")
  [[ -d $seeds ]] && args+=("$seeds")
  local rc=0
  "$build/fuzz/$name" -max_total_time="$secs" -rss_limit_mb=2048 "${limits[@]}" \
    -artifact_prefix="$build/artifacts/$name-" -print_final_stats=1 "${args[@]}" >"$log" 2>&1 || rc=1
  {
    echo "-- $name (${secs}s)"
    if ((rc)); then
      echo "   FAILED: see $log"
      tail -30 "$log"
    elif ((long)) && grep -q "Slowest unit" "$log"; then
      echo "   SLOW UNIT: see $log"
      grep -A2 "Slowest unit" "$log" | tail -3
      rc=1
    fi
    grep -E "^stat::number_of_executed_units|^stat::slowest_unit_time_sec" "$log" | sed 's/^/   /'
  } >"$log.summary"
  return $rc
}
status=0
pids=()
for name in "${targets[@]}"; do
  while (($(jobs -rp | wc -l) >= $(nproc))); do sleep 1; done
  run_one "$name" &
  pids+=($!)
done
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || status=1
  cat "$build/${targets[$i]}.log.summary"
done
exit $status
