#!/usr/bin/env bash
# Course click → list painted with 1,000 and 20,000 files: the core path
# natively (bench_desk) and the real window under Wine on a private Xvfb
# display (bench_desk_win.exe). Builds both Release builds when missing.
#
# Usage: bench/desk/run.sh [rounds]
#   BUILD=folder     the native build (default build/bench-native)
#   WINBUILD=folder  the Windows build (default build/win); NOWINE=1 leaves Wine out
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${BUILD:-$ROOT/build/bench-native}
WINBUILD=${WINBUILD:-$ROOT/build/win}
ROUNDS=${1:-9}

[[ -f $BUILD/CMakeCache.txt ]] || cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DQF_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j2 --target bench_desk >/dev/null
"$BUILD/bench/desk/bench_desk" "$(mktemp -d)" "$ROUNDS"

[[ ${NOWINE:-0} == 1 ]] && exit 0
[[ -f $WINBUILD/CMakeCache.txt ]] || cmake -S "$ROOT" -B "$WINBUILD" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$WINBUILD" -j2 --target bench_desk_win >/dev/null
bash "$ROOT/tests/shell/xvfb-wine.sh" "$WINBUILD/bench/desk/bench_desk_win.exe" "$ROUNDS" 2>/dev/null | tr -d '\r'
