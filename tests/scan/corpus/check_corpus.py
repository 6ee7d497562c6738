#!/usr/bin/env python3
"""Character accuracy of our recogniser against Debian's tesseract on the
scan corpus of make_corpus.sh: for each page, 1 - edit distance / length of
the known text, over characters without whitespace and with full-width ASCII
forms folded (a full-width colon read as a narrow one is no error a search
sees). Both read with one OpenMP thread.

Usage: check_corpus.py BENCH_OCR CORPUS_DIR
  BENCH_OCR is the bench_ocr program of a build with the recogniser.
Prints a table and exits non-zero when a target is missed: 98% on the clean
pages at 200 dpi, 95% on the turned, noisy and photographed ones, and never
below tesseract on the same page."""
import os
import subprocess
import sys
from pathlib import Path


def folded(text):
    out = []
    for ch in text:
        cp = ord(ch)
        if 0xFF01 <= cp <= 0xFF5E:
            ch = chr(cp - 0xFEE0)
        if not ch.isspace():
            out.append(ch)
    return out


def accuracy(reference, read):
    a, b = folded(reference), folded(read)
    row = list(range(len(b) + 1))
    for i in range(1, len(a) + 1):
        diag, row[0] = row[0], i
        for j in range(1, len(b) + 1):
            up = row[j]
            row[j] = min(row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] != b[j - 1]))
            diag = up
    return 1 - row[len(b)] / len(a)


def read(cmd):
    env = dict(os.environ, OMP_THREAD_LIMIT="1")
    return subprocess.run(cmd, capture_output=True, env=env, check=True).stdout.decode("utf-8", "replace")


def main():
    bench, corpus = sys.argv[1], Path(sys.argv[2])
    pages = sorted(p for p in corpus.iterdir() if p.suffix in (".png", ".jpg"))
    failed = []
    print("| page | ours | tesseract -l chi_sim | target |")
    print("|---|---|---|---|")
    for page in pages:
        reference = page.with_suffix(".txt").read_text(encoding="utf-8")
        ours = "\n".join(l for l in read([bench, str(page)]).splitlines() if not l.startswith("----- 第 "))
        theirs = read(["tesseract", str(page), "-", "-l", "chi_sim"])
        a, t = accuracy(reference, ours), accuracy(reference, theirs)
        spoilt = any(k in page.stem for k in ("rot", "noise", "photo"))
        target = 0.95 if spoilt else 0.98 if "-200" in page.stem else None
        print(f"| {page.name} | {a:.1%} | {t:.1%} | {'' if target is None else f'≥ {target:.0%}'} |", flush=True)
        if (target is not None and a < target) or a < t:
            failed.append(page.name)
    if failed:
        print("missed:", " ".join(failed))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
