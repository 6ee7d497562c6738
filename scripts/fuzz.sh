#!/usr/bin/env bash
# Builds every libFuzzer target with clang (ASan/UBSan) and runs each over its
# seed corpus, the test fixtures of its format and its dictionary
# (fuzz/dict/<format>.dict, written by fuzz/dict/make.py). Fails when a target finds a crash, a leak or a
# slow unit.
# Usage: scripts/fuzz.sh [--long] [seconds per target] [target ...]
#   default: a short run with the default input sizes, a target a core (CI);
#   --long:  inputs up to 1 MiB from the first run (-len_control=0), a 5 s
#            limit per unit (QF_FUZZ_UNIT_SECS) so that work out of proportion to the input is a
#            finding too, one target at a time at lower priority (default
#            600 s a target); ends with a table of runs, coverage and findings.
# QF_FUZZ_BUILD names the build folder (default build/fuzz): scripts/test.sh
# points it at the ASan build, which holds the targets too.
set -uo pipefail
cd "$(dirname "$0")/.."
long=0
if [[ ${1:-} == --long ]]; then
  long=1
  shift
fi
secs=${1:-$((long ? 600 : 20))}
shift || true
build=${QF_FUZZ_BUILD:-build/fuzz}
if [[ ! -f $build/CMakeCache.txt ]] || ! grep -q '^QF_FUZZ:BOOL=ON' "$build/CMakeCache.txt"; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -DQF_FUZZ=ON -DQF_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 1
fi
targets=("$@")
if ((${#targets[@]} == 0)); then
  if ((long)); then
    # Newest readers first, so that a run cut short has covered them.
    targets=(ccitt_fuzz pdf_images_fuzz odf_fuzz epub_fuzz html_fuzz numfmt_fuzz pdf_filters_fuzz xlsx_sheet_fuzz timetable_fuzz pdf_fuzz zip_fuzz)
  fi
  for src in fuzz/*_fuzz.cpp; do
    name=$(basename "$src" .cpp)
    [[ " ${targets[*]} " == *" $name "* ]] || targets+=("$name")
  done
fi
build_targets() { cmake --build "$build" -j "$(nproc)" --target "$@"; }
# A long run builds each target as its turn comes.
((long)) || build_targets "${targets[@]}" || exit 1

# The test fixtures of each format, real files made by real tools, seed the
# fuzzer as they stand (copied into the build so each lives in one place).
# Sets seed_files to them.
fixture_seeds() {
  local f=tests/fixtures
  shopt -s nullglob
  seed_files=()
  case $1 in
  doc) seed_files=($f/legacy/*.doc $f/formats/notes.wps) ;;
  ppt) seed_files=($f/legacy/*.ppt $f/formats/slides.dps) ;;
  xls) seed_files=($f/legacy/*.xls $f/sheet/*.xls $f/timetable/*.xls $f/cli/*.xls $f/formats/cells.et) ;;
  docx) seed_files=($f/text/*.docx $f/cli/*.docx) ;;
  pptx) seed_files=($f/text/*.pptx) ;;
  xlsx | xlsx_sheet) seed_files=($f/text/*.xlsx $f/sheet/*.xlsx $f/timetable/*.xlsx $f/cli/*.xlsx $f/ics/*.xlsx) ;;
  odf) seed_files=($f/formats/*.od?) ;;
  epub) seed_files=($f/formats/*.epub) ;;
  html) seed_files=($f/formats/*.html) ;;
  pdf) seed_files=($f/pdf/*.pdf $f/cli/*.pdf) ;;
  pdf_images) seed_files=($f/scan/*.pdf $f/scan/*.png $f/scan/*.jpg $f/pdf/scanned.pdf) ;;
  rtf) seed_files=($f/text/*.rtf) ;;
  plaintext) seed_files=($f/text/plain_*.txt $f/formats/*.csv $f/formats/*.md $f/cli/*.txt) ;;
  zip) seed_files=($f/text/*.zip $f/text/*.docx $f/formats/*.od? $f/formats/*.epub $f/timetable/personal.xlsx) ;;
  esac
  shopt -u nullglob
}

if ((long)); then
  # QF_FUZZ_UNIT_SECS raises the limit on a machine busy with other work.
  unit=${QF_FUZZ_UNIT_SECS:-5}
  limits=(-max_len=1048576 -len_control=0 "-timeout=$unit" "-report_slow_units=$unit")
else
  limits=(-timeout=10)
fi
run_one() {
  local name=$1 format=${1%_fuzz}
  local seeds=fuzz/corpus/$format work=$build/corpus/$format extra=$build/seeds/$format log=$build/$1.log
  mkdir -p "$work" "$build/artifacts"
  rm -rf "$extra"
  local seed_files
  fixture_seeds "$format"
  if ((${#seed_files[@]})); then
    mkdir -p "$extra"
    cp --backup=numbered "${seed_files[@]}" "$extra/"
  fi
  local args=("$work")
  [[ -d $seeds ]] && args+=("$seeds")
  [[ -d $extra ]] && args+=("$extra")
  local dict=fuzz/dict/${format/xlsx_sheet/xlsx}.dict
  [[ -f $dict ]] && args+=("-dict=$dict")
  local rc=0 start=$SECONDS
  nice -n $((long ? 5 : 0)) "$build/fuzz/$name" -max_total_time="$secs" -rss_limit_mb=2048 "${limits[@]}" \
    -artifact_prefix="$build/artifacts/$name-" -print_final_stats=1 "${args[@]}" >"$log" 2>&1 || rc=1
  local slow=0
  grep -q "Slowest unit" "$log" && slow=1
  ((long && slow)) && rc=1
  {
    echo "-- $name (${secs}s)"
    if ((rc)); then
      echo "   FAILED: see $log"
      if ((slow)); then grep -A2 "Slowest unit" "$log" | tail -3; else tail -30 "$log"; fi
    fi
    grep -E "^stat::number_of_executed_units|^stat::slowest_unit_time_sec" "$log" | sed 's/^/   /'
  } >"$log.summary"
  # One row of the table: target, runs, cov, ft, corpus, seconds, findings.
  local runs cov ft corp
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  read -r cov ft corp < <(grep -E '^#[0-9]+.*cov: ' "$log" | tail -1 |
    sed -E 's/.*cov: ([0-9]+) ft: ([0-9]+) corp: ([0-9]+\/[^ ]+).*/\1 \2 \3/')
  printf '%-18s %10s %6s %7s %12s %6s  %s\n' "$name" "${runs:-?}" "${cov:-?}" "${ft:-?}" "${corp:-?}" \
    $((SECONDS - start)) "$( ((rc)) && echo "see $log" || echo 0)" >"$log.row"
  return $rc
}

status=0
if ((long)); then
  # One target at a time: a long run is for depth, and other work shares the machine.
  for name in "${targets[@]}"; do
    if build_targets "$name"; then run_one "$name" || status=1; else status=1; fi
    cat "$build/$name.log.summary" 2>/dev/null
  done
else
  # One target a core at a time: the runs are independent, and CI's time is short.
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
fi
echo
printf '%-18s %10s %6s %7s %12s %6s  %s\n' target runs cov ft corpus secs findings
for name in "${targets[@]}"; do cat "$build/$name.log.row" 2>/dev/null; done
exit $status
