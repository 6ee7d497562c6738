#!/usr/bin/env python3
"""Compares our PDF text with pdftotext's over a corpus folder.

For each PDF: the share of pdftotext's non-empty lines (whitespace squeezed)
that occur whole in one of our lines (squeezed alike), the share of
pdftotext's words (whitespace-separated) that occur among ours, and the share
of the 4-character windows of its Chinese text (Han characters only, all else
left out) that occur in ours. Figures are
summed per writer (the file name up to its first "-") and over the corpus.

A second table gives the same figures with spaces between CJK characters
and next to full-width punctuation left out on both sides: pdftotext puts
them between letter-spaced or justified Chinese characters, where the
document has none, and the text alone cannot tell them from a real gap.
Both sides are also taken to their compatibility forms (NFKC): pdftotext
reads Adobe-GB1's half-width Latin CIDs as full-width letters.

Then, for every file whose raw figures fall short, what the shortfall is
made of: where the normalisations above explain a missing line or word, or
a missing Chinese window runs across one of pdftotext's line breaks while
ours holds the same characters in another order (a table read column by
column), pdftotext is the one that is wrong and the reason is named; what
is left is counted as ours.

Usage: check_corpus.py QF CORPUS [--show N]   QF is the qf command-line tool
"""
import collections
import os
import re
import subprocess
import sys
import unicodedata


def squeeze(line):
    return " ".join(line.split())


# pdftotext keeps the ligature characters U+FB00..FB04 that a ToUnicode map
# names; we spell them out, as a search for "file" must find "\ufb01le".
LIGATURES = str.maketrans({"\ufb00": "ff", "\ufb01": "fi", "\ufb02": "fl", "\ufb03": "ffi", "\ufb04": "ffl"})


def pdftotext(path):
    r = subprocess.run(["pdftotext", "-q", "-enc", "UTF-8", path, "-"], capture_output=True)
    return r.stdout.decode("utf-8", "replace").translate(LIGATURES)


# Our page separators are no text of the page: left out, so that the Chinese
# windows that run across a page break are found.
PAGE_LINE = re.compile(r"(?m)^----- 第 \d+ 页 -----\n")


def ours(qf, path):
    r = subprocess.run([qf, "extract", path], capture_output=True)
    return PAGE_LINE.sub("", r.stdout.decode("utf-8", "replace")) if r.returncode == 0 else ""


def han(text):
    return "".join(c for c in text if "\u3400" <= c <= "\u9fff" or "\uf900" <= c <= "\ufaff")


def is_cjk(c):
    return "\u2e80" <= c <= "\u9fff" or "\uf900" <= c <= "\ufaff"


# A run of spaces between two CJK characters, next to CJK punctuation, or
# before closing punctuation (full-width forms are ASCII by then).
CJK_SPACE = re.compile(r"(?<=(.)) +(?=(.))")


def unspace_cjk(text):
    def mend(m):
        a, b = m.group(1), m.group(2)
        punct_a, punct_b = "\u3000" <= a <= "\u303f" or a in ",.;:!?", "\u3000" <= b <= "\u303f"
        gap = (is_cjk(a) and is_cjk(b)) or punct_b or (punct_a and is_cjk(b)) or b in ",.;:!?)" or a == "("
        return "" if gap else m.group(0)
    return CJK_SPACE.sub(mend, unicodedata.normalize("NFKC", text))


def windows(text):
    return collections.Counter(text[i:i + 4] for i in range(len(text) - 3))


def compare_han(ref, got):
    ref_w, got_w = windows(han(ref)), windows(han(got))
    return sum(ref_w.values()), sum(max(0, n - got_w[w]) for w, n in ref_w.items())


def compare(ref, got):
    ref_lines = [squeeze(l) for l in ref.replace("\f", "\n").splitlines()]
    ref_lines = [l for l in ref_lines if l]
    got_text = "\n".join(squeeze(l) for l in got.splitlines())
    missing_lines = [l for l in ref_lines if l not in got_text]
    got_words = collections.Counter(got.split())
    missing_words = []
    for w, n in collections.Counter(ref.split()).items():
        if got_words[w] < n:
            missing_words += [w] * (n - got_words[w])
    return len(ref_lines), missing_lines, len(ref.split()), missing_words


# Why pdftotext's text differs where ours is right, as the report names it.
SPACED = "spaces inside Chinese or before punctuation (justification, letter spacing)"
FULL_WIDTH = "full-width forms of half-width Latin"
ORDER = "Chinese joined across its line breaks (reading order, e.g. a table column by column)"


def explain(ref, got):
    """The raw shortfall of one file: {reason: count} for pdftotext's side and
    the lines, words and windows left as ours."""
    why = collections.Counter()
    nl, ml, nw, mw = compare(ref, got)
    got_nfkc = unicodedata.normalize("NFKC", got)
    got_fair = "\n".join(squeeze(l) for l in unspace_cjk(got).splitlines())
    ours = {"lines": [], "words": [], "han4": []}
    for l in ml:
        if squeeze(unicodedata.normalize("NFKC", l)) in got_nfkc:
            why[FULL_WIDTH] += 1
        elif squeeze(unspace_cjk(l)) in got_fair:
            why[SPACED] += 1
        else:
            ours["lines"].append(l)
    got_words = collections.Counter(got_nfkc.split())
    fair_words = collections.Counter(unspace_cjk(got).split())
    # Words of pdftotext's lines that read as ours once its spaces around
    # Chinese characters and punctuation are left out.
    spaced_words = set(w for l in ref.splitlines() if unspace_cjk(l) != unicodedata.normalize("NFKC", l)
                       and squeeze(unspace_cjk(l)) in got_fair for w in l.split())
    for w in mw:
        if unicodedata.normalize("NFKC", w) != w and got_words[unicodedata.normalize("NFKC", w)]:
            why[FULL_WIDTH] += 1
        elif w in spaced_words or fair_words[unspace_cjk(w)]:
            why[SPACED] += 1
        else:
            ours["words"].append(w)
    # A window pdftotext's text has only across a line break, whose every
    # character is in ours, is an artefact of its order.
    ref_lines_han = [han(l) for l in ref.splitlines()]
    got_w = windows(han(got))
    got_han = set(han(got))
    for w, n in windows(han(ref)).items():
        short = n - got_w[w]
        if short <= 0:
            continue
        if not any(w in l for l in ref_lines_han) and set(w) <= got_han:
            why[ORDER] += short
        else:
            ours["han4"] += [w] * short
    return why, ours



def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    qf, folder = sys.argv[1], sys.argv[2]
    show = int(sys.argv[4]) if len(sys.argv) > 4 and sys.argv[3] == "--show" else 0
    per = collections.defaultdict(lambda: [0, 0, 0, 0, 0, 0, 0])
    fair = collections.defaultdict(lambda: [0, 0, 0, 0, 0, 0, 0])
    report = []
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".pdf"):
            continue
        path = os.path.join(folder, name)
        ref, got = pdftotext(path), ours(qf, path)
        nl, ml, nw, mw = compare(ref, got)
        nh, mh = compare_han(ref, got)
        writer = name.split("-")[0]
        add(per[writer], nl, ml, nw, mw, nh, mh)
        fl, fml, fw, fmw = compare(unspace_cjk(ref), unspace_cjk(got))
        add(fair[writer], fl, fml, fw, fmw, nh, mh)
        if ml or mw or mh:
            report.append((name, len(ml), len(mw), mh, explain(ref, got)))
        if show and (fml or fmw):
            print(f"== {name}: {len(fml)}/{fl} lines, {len(fmw)}/{fw} words missing (CJK spacing aside)")
            for l in fml[:show]:
                print("  line:", l)
            if fmw:
                print("  words:", " ".join(fmw[:show]))
    table(per)
    print("\nWith spaces between CJK characters left out and NFKC forms on both sides:")
    table(fair)
    print("\nWhere the raw figures fall short, file by file (missing lines/words/windows):")
    for name, ml, mw, mh, (why, ours_left) in report:
        left = "/".join(str(len(ours_left[k])) for k in ("lines", "words", "han4"))
        reasons = "; ".join(f"{n} {r}" for r, n in why.most_common())
        print(f"  {name}: {ml}/{mw}/{mh} missing; pdftotext wrong: {reasons or 'none'}; ours: {left}")
        for k in ("lines", "words", "han4"):
            if ours_left[k] and show:
                print(f"      ours, {k}:", " | ".join(ours_left[k][:show]))


def add(t, nl, ml, nw, mw, nh, mh):
    t[0] += 1
    t[1] += nl
    t[2] += len(ml)
    t[3] += nw
    t[4] += len(mw)
    t[5] += nh
    t[6] += mh


def table(per):
    total = [sum(t[i] for t in per.values()) for i in range(7)]
    print(f"{'writer':10} {'files':>5} {'lines':>7} {'found':>7} {'words':>8} {'found':>7} {'han4':>7} {'found':>7}")
    for writer, t in sorted(per.items()) + [("total", total)]:
        lines = 100 * (t[1] - t[2]) / t[1] if t[1] else 100
        words = 100 * (t[3] - t[4]) / t[3] if t[3] else 100
        han4 = 100 * (t[5] - t[6]) / t[5] if t[5] else 100
        print(f"{writer:10} {t[0]:5} {t[1]:7} {lines:6.2f}% {t[3]:8} {words:6.2f}% {t[5]:7} {han4:6.2f}%")


if __name__ == "__main__":
    main()
