#!/usr/bin/env bash
# Every benchmark against its reference, in one table: the operation, the
# reference, ours/reference as the median (min–max) of paired runs, and the
# peak memory of each side. Both sides of a row are measured the same way:
# both as processes under /usr/bin/time, or both in one process (search and
# index build, where the reference is bare SQL). The data sets are generated
# here, so anyone can rerun it.
#
# Usage: bash bench/run.sh [--quick]
#   BUILD=folder   the build to use (default build/bench-native, configured and built here)
#   NOBUILD=1      use BUILD as it is
#   BENCH_DIR=dir  where the data sets go (default a new temporary folder, removed after)
#   RUNS=n         paired runs per row (default 5, never fewer)
#   ONLY_OWN=1     leave out the archive, PDF and OCR scripts
#
# A sub-benchmark joins the table by printing lines of the form
#   ROW<TAB>operation<TAB>reference<TAB>median<TAB>min<TAB>max<TAB>ours memory<TAB>reference memory
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
QUICK=0
[[ ${1:-} == --quick ]] && QUICK=1
BUILD=${BUILD:-$ROOT/build/bench-native}
RUNS=${RUNS:-5}
((RUNS < 5)) && RUNS=5

need=""
[[ -x /usr/bin/time ]] || need="$need time"
command -v openssl >/dev/null || need="$need openssl"
if [[ -n $need ]]; then
    apt-get install -y --no-install-recommends $need || { apt-get update && apt-get install -y --no-install-recommends $need; }
fi

if [[ ${NOBUILD:-0} != 1 ]]; then
    cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DQF_TESTS=OFF >/dev/null
    cmake --build "$BUILD" -j2 --target qf bench_sha bench_search bench_desk >/dev/null
fi
export QF=$BUILD/cli/qf  # the archive script uses this build too

if [[ -n ${BENCH_DIR:-} ]]; then
    W=$BENCH_DIR
    mkdir -p "$W"
else
    W=$(mktemp -d "${TMPDIR:-/tmp}/qf-bench.XXXXXX")
    trap 'rm -rf "$W"' EXIT
fi
ROWS=$W/rows.tsv
: >"$ROWS"

say() { printf '%s\n' "$*" >&2; }

# Runs a command under /usr/bin/time: T gets the wall time in microseconds, M
# the peak resident memory in KiB.
timed() {
    local t0 t1
    t0=$(date +%s%N)
    /usr/bin/time -f %M -o "$W/mem" "$@" >/dev/null 2>"$W/err" || { cat "$W/err" >&2; return 1; }
    t1=$(date +%s%N)
    T=$(((t1 - t0) / 1000))
    M=$(tail -1 "$W/mem")
}

# pair OPERATION REFERENCE OURS_FN REF_FN: RUNS paired runs, the sides taking
# turns at going first. Each function prepares its side and then calls timed.
pair() {
    local op=$1 ref=$2 ours_fn=$3 ref_fn=$4 i ratios="" om=0 rm=0 to tr
    for ((i = 0; i < RUNS; i++)); do
        if ((i % 2 == 0)); then
            $ours_fn; to=$T; ((M > om)) && om=$M
            $ref_fn; tr=$T; ((M > rm)) && rm=$M
        else
            $ref_fn; tr=$T; ((M > rm)) && rm=$M
            $ours_fn; to=$T; ((M > om)) && om=$M
        fi
        ratios="$ratios $(awk -v a="$to" -v b="$tr" 'BEGIN { printf "%.4f", a / b }')"
    done
    printf '%s\n' $ratios | sort -g | awk -v op="$op" -v ref="$ref" -v om="$om" -v rm="$rm" '
        { r[NR] = $1 }
        END { printf "ROW\t%s\t%s\t%.2f\t%.2f\t%.2f\t%.1f MiB\t%.1f MiB\n", op, ref, r[int((NR + 1) / 2)], r[1], r[NR], om / 1024, rm / 1024 }' >>"$ROWS"
    say "  done: $op"
}

# ---- data sets -------------------------------------------------------------

say "making the data sets in $W"
BIG_MB=$((QUICK ? 256 : 512))
head -c $((BIG_MB << 20)) /dev/urandom >"$W/big.bin"

# A course folder of 10,000 small files (about 44 MB) in nested sub-folders:
# text in Chinese and English, office-like and PDF-like names.
python3 - "$W/src" <<'PY'
import os, random, sys
random.seed(7)
root = sys.argv[1]
words = ["数据结构", "算法", "线性代数", "操作系统", "实验报告", "作业", "课件", "复习提纲",
         "matrix", "kernel", "lecture", "homework", "exam", "graph", "theorem", "proof"]
exts = ["txt", "md", "pdf", "docx", "pptx", "xlsx", "c", "py", "png", "zip"]
for i in range(10000):
    d = os.path.join(root, "第%02d周" % (i % 16), "part%d" % (i % 7))
    os.makedirs(d, exist_ok=True)
    size = random.randint(200, 8600)
    text = (" ".join(random.choice(words) for _ in range(size // 6))).encode()[:size]
    with open(os.path.join(d, "%s%05d.%s" % (random.choice(words), i, random.choice(exts))), "wb") as f:
        f.write(text)
PY

# ---- SHA-256 ---------------------------------------------------------------

say "SHA-256 of a ${BIG_MB} MiB file"
cat "$W/big.bin" >/dev/null
sha_ours() { timed "$BUILD/bench/sha/bench_sha" "$W/big.bin"; }
sha_openssl() { timed openssl dgst -sha256 "$W/big.bin"; }
sha_coreutils() { timed sha256sum "$W/big.bin"; }
pair "SHA-256 of a ${BIG_MB} MiB file" "openssl dgst -sha256" sha_ours sha_openssl
pair "SHA-256 of a ${BIG_MB} MiB file" "sha256sum" sha_ours sha_coreutils

# ---- import and scan -------------------------------------------------------

say "import and scan of 10,000 small files"
import_ours() {
    rm -rf "$W/qf" && mkdir -p "$W/qf"
    "$QF" --db "$W/qf/lib.db" course add 导入 --root "$W/qf" >/dev/null
    sync
    timed "$QF" --db "$W/qf/lib.db" import 导入 "$W/src"
}
import_ref() {
    rm -rf "$W/copy"
    sync
    timed bash -c 'cp -r "$1" "$2" && find "$2" -type f -print0 | xargs -0 sha256sum' _ "$W/src" "$W/copy"
}
pair "qf import of 10,000 small files (44 MB)" "cp -r + sha256sum" import_ours import_ref

scan_ours() { timed "$QF" --db "$W/qf/lib.db" scan 导入; }
scan_ref() { timed find "$W/qf/导入" -printf '%s %T@\n'; }
pair "qf scan of 10,000 unchanged files" "find -printf '%s %T@'" scan_ours scan_ref

# ---- index build and search (in one process, against bare SQL) -------------

DOCS=$((QUICK ? 2000 : 20000))
say "index build and search over $DOCS documents"
if [[ -x $BUILD/bench/search/bench_search ]]; then
    "$BUILD/bench/search/bench_search" "$DOCS" "$W/search" "$RUNS" | tee "$W/search.log" | grep '^ROW' >>"$ROWS" || true
fi

# ---- course click → list rows (in one process, against bare SQL) ----------

say "course click → list rows with 1,000 and 20,000 files"
"$BUILD/bench/desk/bench_desk" "$W/desk" "$((RUNS * 2))" | tee "$W/desk.log" | grep '^ROW' >>"$ROWS" || true

# ---- archive and PDF: their own scripts -------------------------------------

# A sub-benchmark without ROW lines shows its last lines below the table.
hook() {
    local name=$1
    shift
    say "$name: $*"
    if "$@" >"$W/$name.log" 2>&1; then
        if grep -q '^ROW' "$W/$name.log"; then
            grep '^ROW' "$W/$name.log" >>"$ROWS"
        else
            printf 'ROW\t%s\t(see below)\t-\t-\t-\t-\t-\n' "$name" >>"$ROWS"
            echo "$name" >>"$W/unparsed"
        fi
    else
        printf 'ROW\t%s\t(failed, see below)\t-\t-\t-\t-\t-\n' "$name" >>"$ROWS"
        echo "$name" >>"$W/unparsed"
    fi
}
if [[ ${ONLY_OWN:-0} == 1 ]]; then
    :
elif [[ -f $ROOT/bench/archive/run.sh ]]; then
    hook archive bash "$ROOT/bench/archive/run.sh" $([[ $QUICK == 1 ]] && echo --quick)
else
    # Until the archive has its own script: the benchmark binary as it stands.
    { [[ ${NOBUILD:-0} == 1 ]] || cmake --build "$BUILD" -j2 --target bench_archive >/dev/null 2>&1; } &&
        hook archive "$BUILD/bench/archive/bench_archive"
fi
if [[ ${ONLY_OWN:-0} != 1 && -f $ROOT/bench/pdf/run.sh ]]; then
    hook pdf bash "$ROOT/bench/pdf/run.sh" $([[ $QUICK == 1 ]] && echo --quick)
fi
if [[ ${ONLY_OWN:-0} != 1 ]]; then
    hook ocr bash "$ROOT/bench/ocr/run.sh"
fi

# ---- the table -------------------------------------------------------------

echo
echo "ours/reference: median (min–max) of $RUNS paired runs; below 1 means ours is faster"
echo
printf '| %s | %s | %s | %s | %s |\n' operation reference "ours/reference" "peak memory ours" "peak memory reference"
echo "|---|---|---|---|---|"
awk -F'\t' '$1 == "ROW" {
    ratio = $4 == "-" ? "-" : sprintf("%s (%s–%s)", $4, $5, $6)
    printf "| %s | %s | %s | %s | %s |\n", $2, $3, ratio, $7, $8 }' "$ROWS"
if [[ -f $W/unparsed ]]; then
    while read -r name; do
        echo
        echo "== $name (last lines)"
        tail -15 "$W/$name.log"
    done <"$W/unparsed"
fi
