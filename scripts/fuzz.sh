#!/usr/bin/env bash
# Builds every libFuzzer target with clang (ASan/UBSan) and runs each for a
# short time over its seed corpus. Fails when a target finds a crash.
# Usage: scripts/fuzz.sh [seconds per target]
set -uo pipefail
cd "$(dirname "$0")/.."
secs=${1:-20}
build=build/fuzz
CC=clang CXX=clang++ cmake -S . -B $build -DQF_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 1
targets=()
for src in fuzz/*_fuzz.cpp; do targets+=("$(basename "$src" .cpp)"); done
cmake --build $build -j "$(nproc)" --target "${targets[@]}" || exit 1
status=0
for src in fuzz/*_fuzz.cpp; do
  [[ -e $src ]] || continue
  name=$(basename "$src" .cpp)
  seeds=fuzz/corpus/${name%_fuzz}
  work=$build/corpus/${name%_fuzz}
  mkdir -p "$work" "$build/artifacts"
  args=("$work")
  [[ -d $seeds ]] && args+=("$seeds")
  echo "-- $name (${secs}s)"
  if ! "$build/fuzz/$name" -max_total_time="$secs" -rss_limit_mb=2048 -timeout=10 \
       -artifact_prefix="$build/artifacts/$name-" -print_final_stats=0 "${args[@]}" \
       >"$build/$name.log" 2>&1; then
    echo "   FAILED: see $build/$name.log"
    tail -30 "$build/$name.log"
    status=1
  fi
done
exit $status
