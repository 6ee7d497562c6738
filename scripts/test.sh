#!/usr/bin/env bash
# Installs what is missing, builds the native and the Windows build, and runs
# every test: natively, under Wine, and the fuzz targets briefly.
# Then packages the release and checks the setup program and the portable zip
# under Wine. Exits non-zero if anything failed. QF_SKIP_WIN=1 / QF_SKIP_FUZZ=1 /
# QF_SKIP_ASAN=1 / QF_SKIP_RELIABILITY=1 skip parts. Each step prints its
# time, and the end a table of them.
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
JOBS=$(nproc)
status=0

times=()
current=
step_start=$SECONDS
end_step() {
  [[ -n $current ]] || return 0
  local took=$((SECONDS - step_start))
  echo "-- $current: ${took} s"
  times+=("$(printf '%6d s  %s' "$took" "$current")")
  current=
}
step() {
  end_step
  current=$*
  step_start=$SECONDS
  echo
  echo "== $*"
}
fail() {
  end_step
  printf '%s\n' "${times[@]}"
  exit 1
}

step "deps"
bash scripts/deps.sh || fail

step "include layers"
python3 scripts/check-layers.py || status=1

# No debug info: the build is for the tests, and -g costs about a third of
# its compile time.
step "native build"
cmake -S . -B build/native -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" \
  "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG" >/dev/null &&
  cmake --build build/native -j "$JOBS" || fail
step "native tests"
(cd build/native && ctest --output-on-failure -j "$JOBS") || status=1

fuzz=0
[[ ${QF_SKIP_FUZZ:-0} != 1 && -d fuzz ]] && fuzz=1
if [[ ${QF_SKIP_ASAN:-0} != 1 ]]; then
  # The same suite with AddressSanitizer and UndefinedBehaviorSanitizer; any
  # report fails its test. Built with clang, so that the same compile of the
  # modules also links the fuzz targets run at the end (the benchmarks are
  # left out). Little optimisation and debug info keep the build short.
  step "native build (ASan/UBSan, clang; with the fuzz targets)"
  if [[ -f build/asan/CMakeCache.txt ]] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++' build/asan/CMakeCache.txt; then
    rm -rf build/asan
  fi
  CC=clang CXX=clang++ cmake -S . -B build/asan -DQF_SANITIZE=ON -DQF_FUZZ=$( ((fuzz)) && echo ON || echo OFF) \
    -DCMAKE_BUILD_TYPE=None "-DCMAKE_C_FLAGS=-O1 -g1" "-DCMAKE_CXX_FLAGS=-O1 -g1" >/dev/null &&
    cmake --build build/asan -j "$JOBS" || fail
  export QF_FUZZ_BUILD=build/asan
  step "native tests (ASan/UBSan)"
  (cd build/asan &&
    UBSAN_OPTIONS=print_stacktrace=1 \
      ctest --output-on-failure -j "$JOBS") || status=1
fi

if [[ ${QF_SKIP_RELIABILITY:-0} != 1 ]]; then
  step "reliability (quick)"
  bash scripts/reliability.sh --quick build/native || status=1
fi

if [[ ${QF_SKIP_WIN:-0} != 1 ]]; then
  # Tesseract and Leptonica for Windows, built once per machine into a cache
  # outside the clone (a few seconds when it is there).
  step "windows OCR libraries"
  ocr_prefix=$(bash scripts/ocr-windows.sh) || fail
  step "windows build"
  cmake -S . -B build/win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
    "-DQF_OCR_PREFIX=$ocr_prefix" >/dev/null &&
    cmake --build build/win -j "$JOBS" || fail
  step "windows imports"
  bash scripts/check-imports.sh build/win || status=1
  step "windows tests (wine)"
  source scripts/wine-env.sh
  wine_start
  (cd build/win && ctest --output-on-failure -j "$JOBS") || status=1
  QF_WINE_STOP=1 wine_stop

  step "packages (setup and portable zip, wine)"
  if command -v makensis >/dev/null; then
    { QF_JOBS=$JOBS bash scripts/package.sh && bash tests/package/package_test.sh; } || status=1
  else
    echo "skipped: NSIS (makensis) is not installed and could not be"
  fi
fi

if ((fuzz)); then
  step "fuzz targets"
  bash scripts/fuzz.sh "${QF_FUZZ_SECONDS:-10}" || status=1
fi

end_step
echo
printf '%s\n' "${times[@]}"
printf '%6d s  total\n' "$SECONDS"
if ((status)); then echo "FAILED"; else echo "all tests passed"; fi
exit $status
