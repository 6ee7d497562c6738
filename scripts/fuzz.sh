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
status=0
for name in "${targets[@]}"; do
  seeds=fuzz/corpus/${name%_fuzz}
  work=$build/corpus/${name%_fuzz}
  mkdir -p "$work" "$build/artifacts"
  args=("$work")
  [[ -d $seeds ]] && args+=("$seeds")
  echo "-- $name (${secs}s)"
  log=$build/$name.log
  if ! "$build/fuzz/$name" -max_total_time="$secs" -rss_limit_mb=2048 "${limits[@]}" \
       -artifact_prefix="$build/artifacts/$name-" -print_final_stats=1 "${args[@]}" \
       >"$log" 2>&1; then
    echo "   FAILED: see $log"
    tail -30 "$log"
    status=1
  elif ((long)) && grep -q "Slowest unit" "$log"; then
    echo "   SLOW UNIT: see $log"
    grep -A2 "Slowest unit" "$log" | tail -3
    status=1
  fi
  grep -E "^stat::number_of_executed_units|^stat::slowest_unit_time_sec" "$log" | sed 's/^/   /'
done
exit $status
