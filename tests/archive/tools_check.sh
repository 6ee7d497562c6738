#!/usr/bin/env bash
# Checks archives written by archive_samples with tools written elsewhere:
# Info-ZIP unzip -t, 7z t, Python's zipfile (names, sizes and contents
# against the .expected list) and sha256sum -c on the checksum list of an
# unpacked course archive.
#   tools_check.sh SAMPLES [RUNNER]             basic, many, far and course
#   tools_check.sh --disk-full SAMPLES [RUNNER] archive into a full file system
#   QF_ARCHIVE_MODES="big" tools_check.sh ...   other modes (big needs ~9 GB)
# RUNNER runs a Windows build's program (Wine). Exit 77 means skipped.
set -uo pipefail

disk_full=0
if [[ ${1:-} == --disk-full ]]; then
    disk_full=1
    shift
fi
samples=$1
runner=${2:-}
here=$(cd "$(dirname "$0")" && pwd)

for tool in unzip 7z python3 sha256sum; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
mnt=
cleanup() {
    [[ -n $mnt ]] && umount "$mnt" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# The path as the program sees it: Wine maps the host's root to drive Z:.
arg_path() { if [[ -n $runner ]]; then echo "Z:$1"; else echo "$1"; fi; }
run() { if [[ -n $runner ]]; then "$runner" "$samples" "$@"; else "$samples" "$@"; fi; }

fail() { echo "FAIL: $*"; exit 1; }

check_zip() {
    local zip=$1 expected=$2
    echo "== $(basename "$zip")"
    unzip -tq "$zip" || fail "unzip -t $zip"
    7z t "$zip" >"$work/7z.log" 2>&1 || { cat "$work/7z.log"; fail "7z t $zip"; }
    grep -q '^Everything is Ok' "$work/7z.log" || { cat "$work/7z.log"; fail "7z t $zip"; }
    if grep -Eq 'Warnings|WARNING|Headers Error' "$work/7z.log"; then
        cat "$work/7z.log"
        fail "7z warns about $zip"
    fi
    python3 "$here/zip_check.py" "$zip" "$expected" || fail "zipfile $zip"
    # Info-ZIP's listing shows the UTF-8 names as they were written.
    if [[ -n $expected ]]; then
        local want got
        want=$(cut -f3 "$expected" | head -n 5)
        got=$(unzip -Z1 "$zip" | head -n 5)
        [[ $want == "$got" ]] || fail "unzip lists other names: $got"
    fi
}

if ((disk_full)); then
    mnt=$work/full
    mkdir -p "$mnt"
    mount -t tmpfs -o size=256k tmpfs "$mnt" 2>/dev/null || { mnt=; echo "skipped: cannot mount a small file system"; exit 77; }
    run diskfull "$(arg_path "$mnt")" "$(arg_path "$work/course")" || fail "a full disk was not handled"
    echo "disk full: archive failed cleanly"
    exit 0
fi

modes=${QF_ARCHIVE_MODES:-basic streamed many far course}
for mode in $modes; do
    run "$mode" "$(arg_path "$work/$mode")" || fail "archive_samples $mode"
    if [[ $mode != course ]]; then
        check_zip "$work/$mode/$mode.zip" "$work/$mode/$mode.expected"
        rm -rf "${work:?}/$mode"
        continue
    fi

    zips=("$work/course/out/"*.zip)
    [[ ${#zips[@]} == 1 ]] || fail "expected one course archive, got ${zips[*]}"
    check_zip "${zips[0]}" ""
    mkdir -p "$work/unpacked"
    unzip -q "${zips[0]}" -d "$work/unpacked" || fail "unzip course"
    top="$work/unpacked/数据结构_算法 2024"
    [[ -f $top/SHA256校验.txt ]] || fail "no SHA256校验.txt under $top"
    [[ -f $top/课件/第2讲：线性表.pptx && -f $top/参考文献/算法导论（第三版）.txt ]] || fail "Chinese names did not come out right"
    (cd "$work/unpacked" && sha256sum --strict -c "数据结构_算法 2024/SHA256校验.txt") || fail "sha256sum -c"
    mkdir -p "$work/7z"
    (cd "$work/7z" && 7z x -y "${zips[0]}" >/dev/null) || fail "7z x course"
    (cd "$work/7z" && sha256sum --quiet -c "数据结构_算法 2024/SHA256校验.txt") || fail "sha256sum -c after 7z"
done
echo "all archives verified"
