#!/usr/bin/env bash
# Makes a corpus of real PDFs from every writer this machine offers, for
# check_corpus.py to compare our text with pdftotext's. The PDFs are not
# committed: run this again to remake them.
#   Usage: tests/pdf/corpus/make_corpus.sh OUTDIR
# File names start with the writer: writer-*, impress-*, gs-*, qpdf-*,
# cairo-*, enscript-*, reportlab-*, groff-*, wkhtml-*, libharu-*, pdflatex-*,
# xelatex-*, texlive-* (Debian's manuals when present).
set -euo pipefail
out=$(realpath -m "${1:?usage: make_corpus.sh OUTDIR}")
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
lo=(soffice "-env:UserInstallation=file://$work/lo" --headless --convert-to pdf --outdir "$work")

# LibreOffice Writer and Impress from flat ODF sources with Chinese and mixed
# Chinese/English text, tables, two columns, kerned headings and ligatures.
for src in "$here"/*.fodt "$here"/*.fodp; do
    "${lo[@]}" "$src" >/dev/null 2>&1
    base=$(basename "${src%.*}")
    case "$src" in *.fodp) w=impress ;; *) w=writer ;; esac
    cp "$work/$base.pdf" "$out/$w-$base.pdf"
done

# Ghostscript re-distilling LibreOffice's PDFs, and qpdf object streams and
# an uncompressed copy of them.
for f in "$out"/writer-*.pdf "$out"/impress-*.pdf; do
    b=$(basename "$f")
    gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -o "$out/gs-$b" "$f"
    qpdf --object-streams=generate "$f" "$out/qpdf-objstm-$b"
    qpdf --qdf --object-streams=disable "$f" "$out/qpdf-qdf-$b"
done

# cairo through pango.
if command -v pango-view >/dev/null; then
    pango-view --no-display --font='WenQuanYi Micro Hei 12' -o "$out/cairo-notes.pdf" "$here/notes.txt"
    pango-view --no-display --font='DejaVu Serif 11' -o "$out/cairo-english.pdf" "$here/english.txt"
fi

# enscript + ps2pdf (Latin text only: enscript has no CJK fonts).
enscript -q -B -o "$work/english.ps" "$here/english.txt"
ps2pdf "$work/english.ps" "$out/enscript-english.pdf"
enscript -q -2r -o "$work/english2.ps" "$here/english.txt"
ps2pdf "$work/english2.ps" "$out/enscript-twocolumn.pdf"

# ReportLab (Debian's python3-reportlab, run by Debian's own Python): ASCII85
# and Flate streams, standard fonts without widths, STSong-Light without a
# ToUnicode map, and the same letter-spaced.
if /usr/bin/python3 -c 'import reportlab' 2>/dev/null; then
    rl() { /usr/bin/python3 "$here/make_reportlab.py" "$@"; }
    rl "$here/english.txt" "$out/reportlab-english.pdf" Helvetica
    rl "$here/english.txt" "$out/reportlab-times.pdf" Times-Roman
    rl "$here/notes.txt" "$out/reportlab-notes.pdf" STSong-Light
    rl "$here/notes.txt" "$out/reportlab-spaced.pdf" STSong-Light 3
fi

# groff's own PDF writer: Type 1 fonts with /Differences and a ToUnicode map
# for the ligatures only.
if command -v groff >/dev/null && groff -Tpdf -v >/dev/null 2>&1; then
    groff -Tpdf -ms "$here/english.txt" >"$out/groff-english.pdf" 2>/dev/null || rm -f "$out/groff-english.pdf"
fi

# wkhtmltopdf (Qt): bold headings drawn twice, two columns, a table.
if command -v wkhtmltopdf >/dev/null; then
    wkhtmltopdf -q "$here/notes.html" "$out/wkhtml-notes.pdf" 2>/dev/null
fi

# libharu: SimSun with GBK-EUC-H and no ToUnicode map.
if [ -f /usr/include/hpdf.h ]; then
    gcc -o "$work/make_libharu" "$here/../../fixtures/pdf/make_libharu.c" -lhpdf
    iconv -f UTF-8 -t GBK "$here/notes.txt" >"$work/notes.gbk"
    "$work/make_libharu" "$work/notes.gbk" "$out/libharu-notes.pdf"
fi

# pdfLaTeX where it is installed.
if command -v pdflatex >/dev/null; then
    (cd "$work" && pdflatex -interaction=batchmode "$here/article.tex" >/dev/null 2>&1 || true)
    [ -f "$work/article.pdf" ] && cp "$work/article.pdf" "$out/pdflatex-article.pdf"
fi

# XeLaTeX with ctex: the notes line by line, then run together as one
# justified paragraph; with the Fandol fonts (Adobe-GB1 CFF without ToUnicode)
# and with the AR PL TrueType fonts (Adobe-Identity with ToUnicode).
if command -v xelatex >/dev/null && kpsewhich ctexart.cls >/dev/null; then
    for fonts in fandol arphic; do
        {
            if [ $fonts = fandol ]; then
                echo '\documentclass{ctexart}'
            else
                echo '\documentclass[fontset=none]{ctexart}'
                echo '\setCJKmainfont{AR PL SungtiL GB}\setCJKsansfont{AR PL KaitiM GB}'
            fi
            echo '\begin{document}\section{课程笔记}'
            sed 's/$/\n/' "$here/notes.txt"
            echo '\section{合在一段}'
            tr '\n' ' ' <"$here/notes.txt"
            echo
            echo '\end{document}'
        } >"$work/xelatex-$fonts.tex"
        (cd "$work" && xelatex -interaction=batchmode "xelatex-$fonts.tex" >/dev/null 2>&1 || true)
        [ -f "$work/xelatex-$fonts.pdf" ] && cp "$work/xelatex-$fonts.pdf" "$out/xelatex-$fonts.pdf"
    done
fi

# The texlive manuals, when texlive-base is installed.
i=0
dpkg -L texlive-base 2>/dev/null | grep '\.pdf$' | sort | while read -r f; do
    [ -f "$f" ] && [ "$(head -c 5 "$f")" = "%PDF-" ] || continue
    i=$((i + 1))
    cp "$f" "$out/texlive-$(printf %02d $i)-$(basename "$f")"
done


# A few small ones are seeds for the fuzz target.
seeds=$here/../../../fuzz/corpus/pdf
for f in cairo-notes writer-table pdflatex-article enscript-english impress-slides; do
    [ -f "$out/$f.pdf" ] && cp "$out/$f.pdf" "$seeds/corpus-$f.pdf"
done
