#!/bin/sh
# PDF text extraction benchmark: our reader against pdftotext over the PDF
# manuals of Debian's texlive-base, then the peak memory of extracting one
# PDF of about 100 MB made from those manuals with qpdf. Installs its tools,
# builds bench_pdf and keeps the inputs in the build folder.
#
# Usage: bench/pdf/run.sh   (from anywhere; BUILD overrides the build folder)
#
# Ends with ROW lines for bench/run.sh's table (format at the top of it):
# the throughput as ours/pdftotext by wall time of each round, and on the
# big PDF the wall time and the peak memory of paired runs.
set -eu

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${BUILD:-$ROOT/build/pdfbench-native}
INPUTS=$BUILD/inputs

need=""
command -v pdftotext >/dev/null || need="$need poppler-utils"
command -v qpdf >/dev/null || need="$need qpdf"
[ -x /usr/bin/time ] || need="$need time"
dpkg -s texlive-base >/dev/null 2>&1 || need="$need texlive-base"
if [ -n "$need" ]; then
    apt-get install -y --no-install-recommends $need || { apt-get update && apt-get install -y --no-install-recommends $need; }
fi

cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DQF_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j2 --target bench_pdf >/dev/null
BENCH=$BUILD/bench/pdf/bench_pdf

# The manuals, linked under numbered names (several share a base name). A few
# files named .pdf are not PDFs at all (a dvips configuration): only files
# that start with the PDF header count.
if [ ! -d "$INPUTS/manuals" ]; then
    mkdir -p "$INPUTS/manuals.tmp"
    i=0
    { dpkg -L texlive-base; find /usr/share/doc/texlive-doc -type f 2>/dev/null || true; } |
        grep '\.pdf$' | sort -u | while read -r f; do
        [ -f "$f" ] && [ "$(head -c 5 "$f")" = "%PDF-" ] || continue
        i=$((i + 1))
        ln -s "$f" "$INPUTS/manuals.tmp/$(printf %03d $i)-$(basename "$f")"
    done
    mv "$INPUTS/manuals.tmp" "$INPUTS/manuals"
fi

# About 100 MB: the manuals repeated. qpdf copies each file's objects afresh
# only when it opens it under another name, hence the numbered links.
if [ ! -f "$INPUTS/big.pdf" ]; then
    total=$(du -cbL "$INPUTS"/manuals/*.pdf | tail -1 | cut -f1)
    copies=$(( (100000000 + total / 2) / total ))
    rm -rf "$INPUTS/copies" && mkdir -p "$INPUTS/copies"
    k=1
    while [ $k -le $copies ]; do
        for f in "$INPUTS"/manuals/*.pdf; do
            ln -s "$(readlink -f "$f")" "$INPUTS/copies/$k-$(basename "$f")"
        done
        k=$((k + 1))
    done
    qpdf --empty --warning-exit-0 --pages "$INPUTS"/copies/*.pdf -- "$INPUTS/big.pdf.tmp" 2>/dev/null
    mv "$INPUTS/big.pdf.tmp" "$INPUTS/big.pdf"
    rm -rf "$INPUTS/copies"
fi

echo "== throughput over the manuals"
"$BENCH" "$INPUTS/manuals" | tee "$BUILD/throughput.log"
manuals_mb=$(awk '/PDF files, / { gsub(/\(/, "", $6); print $6; exit }' "$BUILD/throughput.log")

# One figure of /usr/bin/time -v: wall seconds, user seconds, peak RSS in KB.
measure() {
    /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '
        /Elapsed \(wall clock\)/ { n = split($2, p, ":"); w = 0; for (i = 1; i <= n; i++) w = w * 60 + p[i] }
        /User time/ { u = $2 }
        /Maximum resident set size/ { m = $2 }
        END { printf "%.2f %.2f %d\n", w, u, m }'
}

echo
echo "== one PDF of $(stat -c %s "$INPUTS/big.pdf") bytes ($(ls "$INPUTS"/manuals | wc -l) manuals repeated)"
runs=""
for round in 1 2 3; do
    r=$(measure "$BENCH" --one "$INPUTS/big.pdf")
    t=$(measure pdftotext -q "$INPUTS/big.pdf" /dev/null)
    echo "round $round: wall, user, max RSS: ours $r, pdftotext $t"
    runs="$runs$r $t
"
done
# Times are the best of the three runs, memory the largest.
printf '%s' "$runs" | awk '
    NR == 1 || $1 < w { w = $1 } NR == 1 || $2 < u { u = $2 } $3 > m { m = $3 }
    NR == 1 || $4 < tw { tw = $4 } NR == 1 || $5 < tu { tu = $5 } $6 > tm { tm = $6 }
    END {
        printf "ours: wall %.2f s, user %.2f s, peak memory %d KB (%.1f MiB)\n", w, u, m, m / 1024
        printf "pdftotext: wall %.2f s, user %.2f s, peak memory %d KB (%.1f MiB)\n", tw, tu, tm, tm / 1024
        printf "ratio ours/pdftotext on this file: %.3f by wall time, %.3f by user time, %.3f by peak memory\n", w / tw, u / tu, m / tm
    }'

# The rows: median, least and most of the per-round ratios.
median_min_max() {
    sort -g | awk '{ r[NR] = $1 } END { printf "%.2f\t%.2f\t%.2f", r[int((NR + 1) / 2)], r[1], r[NR] }'
}
big_mb=$(( $(stat -c %s "$INPUTS/big.pdf") / 1000000 ))
printf 'ROW\tPDF text of %s manuals (%s MB), a process each\tpdftotext\t%s\t-\t-\n' \
    "$(ls "$INPUTS"/manuals | wc -l)" "$manuals_mb" \
    "$(awk '/^round / { print $4 / $11 }' "$BUILD/throughput.log" | median_min_max)"
mem() { printf '%s' "$runs" | awk -v c="$1" '$c > m { m = $c } END { printf "%.1f MiB", m / 1024 }'; }
printf 'ROW\tPDF text of one %s MB PDF\tpdftotext\t%s\t%s\t%s\n' "$big_mb" \
    "$(printf '%s' "$runs" | awk '{ print $1 / $4 }' | median_min_max)" "$(mem 3)" "$(mem 6)"
printf 'ROW\tPDF peak memory of one %s MB PDF\tpdftotext\t%s\t%s\t%s\n' "$big_mb" \
    "$(printf '%s' "$runs" | awk '{ print $3 / $6 }' | median_min_max)" "$(mem 3)" "$(mem 6)"
