#!/bin/sh
# .doc text extraction benchmark: our reader against antiword and catdoc over
# Word 97 documents that LibreOffice writes from generated course material
# (Chinese and English paragraphs, tables) of 20 to 2,000 paragraphs, each
# size linked under several names. Installs its tools, builds bench_doc and
# keeps the inputs in the build folder.
#
# Usage: bench/doc/run.sh   (from anywhere; BUILD overrides the build folder)
set -eu

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${BUILD:-$ROOT/build/docbench-native}
INPUTS=$BUILD/inputs

need=""
command -v antiword >/dev/null || need="$need antiword"
command -v catdoc >/dev/null || need="$need catdoc"
command -v soffice >/dev/null || need="$need libreoffice-writer-nogui"
if [ -n "$need" ]; then
    apt-get install -y --no-install-recommends $need || { apt-get update && apt-get install -y --no-install-recommends $need; }
fi

cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DQF_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j2 --target bench_doc >/dev/null

if [ ! -d "$INPUTS/docs" ]; then
    rm -rf "$INPUTS/src" "$INPUTS/docs.tmp" && mkdir -p "$INPUTS/src" "$INPUTS/docs.tmp"
    for n in 20 200 2000; do
        python3 - "$n" > "$INPUTS/src/course$n.fodt" <<'PY'
import sys
n = int(sys.argv[1])
print('<?xml version="1.0" encoding="UTF-8"?>')
print('<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
      'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
      'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" office:version="1.2" '
      'office:mimetype="application/vnd.oasis.opendocument.text"><office:body><office:text>')
for i in range(n):
    print('<text:h text:outline-level="2">第 %d 节 数据结构与算法</text:h>' % i)
    print('<text:p>本节讨论线性表、栈和队列的顺序存储与链式存储，分析插入与删除的时间复杂度。'
          'Section %d covers lists, stacks and queues with worked examples and exercises.</text:p>' % i)
    if i % 10 == 0:
        print('<table:table><table:table-column table:number-columns-repeated="3"/>')
        for r in range(5):
            print('<table:table-row>' + ''.join(
                '<table:table-cell><text:p>单元 %d-%d</text:p></table:table-cell>' % (r, c) for c in range(3)) +
                '</table:table-row>')
        print('</table:table>')
print('</office:text></office:body></office:document>')
PY
    done
    soffice -env:UserInstallation="file://$INPUTS/profile" --headless --convert-to 'doc:MS Word 97' \
        --outdir "$INPUTS/src" "$INPUTS"/src/*.fodt >/dev/null 2>&1
    for f in "$INPUTS"/src/*.doc; do
        for k in 1 2 3 4 5 6 7 8 9 10; do ln -s "$f" "$INPUTS/docs.tmp/$k-$(basename "$f")"; done
    done
    mv "$INPUTS/docs.tmp" "$INPUTS/docs"
fi

"$BUILD/bench/doc/bench_doc" "$INPUTS/docs"
