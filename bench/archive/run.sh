#!/usr/bin/env bash
# `qf archive` against Info-ZIP's `zip -r -6` on the same generated course
# folder, both run as processes and timed with /usr/bin/time: the ratio of
# ours to zip's wall time over paired runs (median, min–max), the same for
# CPU time (user + system: what a busy machine still shows fairly) and the
# peak resident memory of each. Two data sets: a mixed course (1,030 files, about
# 300 MB; --quick: 200 files, 60 MB) and a course whose one file is a 190 MB
# recording.
#
# Usage: bench/archive/run.sh [--quick] [--runs N]
#   QF=path/to/qf uses that build instead of building build/bench.
#   QF_BENCH_DIR holds the data (default: a temporary folder, removed after).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
quick=0
runs=5
while (($#)); do
    case $1 in
        --quick) quick=1 ;;
        --runs) runs=$2; shift ;;
        *) echo "usage: $0 [--quick] [--runs N]" >&2; exit 2 ;;
    esac
    shift
done
((runs >= 5)) || { echo "at least 5 paired runs" >&2; exit 2; }
for tool in zip python3 /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 1; }
done

if [[ -z ${QF:-} ]]; then
    cmake -S "$ROOT" -B "$ROOT/build/bench" -DCMAKE_BUILD_TYPE=Release -DQF_TESTS=OFF >/dev/null
    cmake --build "$ROOT/build/bench" -j2 --target qf >/dev/null
    QF=$ROOT/build/bench/cli/qf
fi

base=${QF_BENCH_DIR:-$(mktemp -d)}
base=$base/qf-bench-archive
rm -rf "$base"
mkdir -p "$base"
cleanup() { rm -rf "$base"; }
trap cleanup EXIT

# A course made with qf, filled by the generator, recorded by a scan.
make_course() {
    local name=$1
    shift
    local db=$base/$name.db
    "$QF" --db "$db" course add "$name" --root "$base/$name" >/dev/null
    python3 "$ROOT/bench/archive/gen_course.py" "$@"
    "$QF" --db "$db" scan "$name" >/dev/null 2>&1
}

# One timed process: prints "wall_seconds cpu_seconds peak_KiB".
timed() {
    /usr/bin/time -f '%e %U %S %M' -o "$base/time.txt" "$@" >/dev/null 2>&1
    awk '{ printf "%s %.2f %s\n", $1, $2 + $3, $4 }' "$base/time.txt"
}

# The median, min and max of numbers given one a line: "median (min–max".
summary() {
    sort -n | awk '{ v[NR] = $1 } END {
        m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf "%.3f (%.3f–%.3f", m, v[1], v[NR] }'
}

# Paired runs, the order alternating; prints one row of the table.
measure() {
    local label=$1 name=$2
    local folder=$base/$name
    local ratios=() cpu_ratios=() ours_peak=0 zip_peak=0
    for ((i = 0; i < runs; i++)); do
        local ours zip order="qf zip"
        ((i % 2)) && order="zip qf"
        for side in $order; do
            if [[ $side == qf ]]; then
                ours=$(timed "$QF" --db "$base/$name.db" archive "$name" --out "$base/out")
            else
                zip=$(cd "$folder" && timed zip -r -6 -q "$base/zip.zip" "$name")
            fi
            rm -rf "$base/out" "$base/zip.zip"
        done
        local o=($ours) z=($zip)
        ratios+=("$(awk -v a="${o[0]}" -v b="${z[0]}" 'BEGIN { printf "%.3f", a / b }')")
        cpu_ratios+=("$(awk -v a="${o[1]}" -v b="${z[1]}" 'BEGIN { printf "%.3f", a / b }')")
        ((o[2] > ours_peak)) && ours_peak=${o[2]}
        ((z[2] > zip_peak)) && zip_peak=${z[2]}
    done
    # The line bench/run.sh's table takes: wall-time ratios and both peaks.
    printf 'ROW\t%s\tzip -r -6\t%s\t%.1f MiB\t%.1f MiB\n' "$label" \
        "$(printf '%s\n' "${ratios[@]}" | summary | tr -d '(' | sed 's/ /\t/; s/–/\t/')" \
        "$(awk -v k="$ours_peak" 'BEGIN { print k / 1024 }')" "$(awk -v k="$zip_peak" 'BEGIN { print k / 1024 }')"
    printf '| %s | zip -r -6 | %s, %d runs) | %s) | %.1f MiB vs %.1f MiB |\n' "$label" \
        "$(printf '%s\n' "${ratios[@]}" | summary)" "$runs" "$(printf '%s\n' "${cpu_ratios[@]}" | summary)" \
        "$(awk -v k="$ours_peak" 'BEGIN { print k / 1024 }')" "$(awk -v k="$zip_peak" 'BEGIN { print k / 1024 }')"
}

if ((quick)); then files=200 mb=60; else files=1030 mb=300; fi
make_course 混合课程 "$base/混合课程/混合课程" "$files" "$mb"
# Each course folder lies in a folder of its own name (its --root), where zip runs.
make_course 录像课程 --one "$base/录像课程/录像课程/课件/第1讲 录像.mp4" 190

echo "| operation | reference | ours/reference wall time (median, min–max) | CPU time | peak memory ours vs reference |"
echo "|---|---|---|---|---|"
measure "qf archive, $files mixed files / $mb MB" 混合课程
measure "qf archive, one 190 MB file" 录像课程
