#!/usr/bin/env bash
# Recognition benchmark: our recogniser (bench_ocr, which calls ocr_text)
# against Debian's `tesseract -l chi_sim` on the same pages of the scan
# corpus (tests/scan/corpus/make_corpus.sh), both with one OpenMP thread and
# both timed as processes under /usr/bin/time, taking turns at going first.
#   one page   each side a process per page: loading the model included
#   8 pages    each side one process over 8 pages (tesseract through a list
#              file): the cost of a page once the model is loaded
# Prints the CPU seconds per page (user + system) of each side, the peak
# memory, the model loading time of ours, and ROW lines for bench/run.sh.
#   Usage: bench/ocr/run.sh   (BUILD overrides the build folder, RUNS the pairs)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${BUILD:-$ROOT/build/ocrbench-native}
RUNS=${RUNS:-5}
export OMP_THREAD_LIMIT=1

need=""
command -v tesseract >/dev/null || need="$need tesseract-ocr tesseract-ocr-chi-sim"
[[ -x /usr/bin/time ]] || need="$need time"
if [[ -n $need ]]; then
  apt-get install -y --no-install-recommends $need || { apt-get update && apt-get install -y --no-install-recommends $need; }
fi
if [[ ${NOBUILD:-0} != 1 ]]; then
  cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DQF_TESTS=OFF >/dev/null
  cmake --build "$BUILD" -j2 --target bench_ocr >/dev/null
fi
BENCH=$BUILD/bench/ocr/bench_ocr

W=$(mktemp -d)
trap 'rm -rf "$W"' EXIT
bash "$ROOT/tests/scan/corpus/make_corpus.sh" "$W/corpus" >/dev/null
one=$W/corpus/hei-200.png
pages=()
for f in hei-200.png song-200.png hei-300.png song-300.png table-200.png columns-200.png \
  song-200-rot3-q70.jpg photo-hei.jpg; do
  pages+=("$W/corpus/$f")
done
printf '%s\n' "${pages[@]}" >"$W/list.txt"

# timed CMD...: C gets the CPU seconds, E the wall seconds, M the peak KiB.
timed() {
  /usr/bin/time -f '%U %S %e %M' -o "$W/t" "$@" >/dev/null 2>"$W/err" || { cat "$W/err" >&2; return 1; }
  read -r u s E M <"$W/t"
  C=$(awk -v u="$u" -v s="$s" 'BEGIN { print u + s }')
}

# pair NAME PAGES OURS... -- REF...: RUNS paired runs; the row's ratio is
# ours/reference by CPU time, the median with min and max.
pair() {
  local name=$1 n=$2
  shift 2
  local ours=() ref=()
  while [[ $1 != -- ]]; do ours+=("$1"); shift; done
  shift
  ref=("$@")
  local i ratios="" oc="" rc="" om=0 rm=0 co cr
  for ((i = 0; i < RUNS; i++)); do
    if ((i % 2 == 0)); then
      timed "${ours[@]}"; co=$C; ((M > om)) && om=$M
      timed "${ref[@]}"; cr=$C; ((M > rm)) && rm=$M
    else
      timed "${ref[@]}"; cr=$C; ((M > rm)) && rm=$M
      timed "${ours[@]}"; co=$C; ((M > om)) && om=$M
    fi
    oc="$oc $co"; rc="$rc $cr"
    ratios="$ratios $(awk -v a="$co" -v b="$cr" 'BEGIN { printf "%.4f", a / b }')"
  done
  local med_o med_r
  med_o=$(printf '%s\n' $oc | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
  med_r=$(printf '%s\n' $rc | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
  awk -v n="$n" -v o="$med_o" -v r="$med_r" -v name="$name" -v om="$om" -v rm="$rm" \
    'BEGIN { printf "%s: CPU seconds per page ours %.2f, tesseract %.2f; peak memory ours %.1f MiB, tesseract %.1f MiB\n", name, o / n, r / n, om / 1024, rm / 1024 }'
  printf '%s\n' $ratios | sort -g | awk -v op="$name" -v om="$om" -v rm="$rm" '
    { r[NR] = $1 }
    END { printf "ROW\tOCR, %s (CPU time)\ttesseract -l chi_sim\t%.2f\t%.2f\t%.2f\t%.1f MiB\t%.1f MiB\n", op, r[int((NR + 1) / 2)], r[1], r[NR], om / 1024, rm / 1024 }'
}

echo "load: $(uptime)"
"$BENCH" --init "$one"
pair "one 200-dpi page a process" 1 "$BENCH" "$one" -- tesseract "$one" - -l chi_sim
pair "8 pages in one process" 8 "$BENCH" "${pages[@]}" -- tesseract "$W/list.txt" - -l chi_sim
echo "load: $(uptime)"
