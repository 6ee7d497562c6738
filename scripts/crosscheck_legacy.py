#!/usr/bin/env python3
"""Cross-checks the text `qf extract` gives for .doc, .xls and .ppt files
against reference readers and reports the words they find and we do not:
antiword and catdoc for .doc, xlrd for .xls, and for .ppt LibreOffice's own
round trip (convert to .pptx, take the slide text). A word is a run of
letters or digits (a run of Chinese characters counts as one); it counts as
found when our text, whitespace removed, contains it.

No reference is an oracle: antiword prints footnote marks as [1] and drops
field results in some places, catdoc prints field instructions (HYPERLINK,
PAGE) that we leave out, xlrd prints error codes as numbers. Read the list,
do not count it.

Usage: scripts/crosscheck_legacy.py QF [FILE ...]
       (without files: the fixtures of tests/fixtures/legacy)
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

WORD = re.compile(r"\w+")


def run(args):
    p = subprocess.run(args, capture_output=True)
    return p.stdout.decode("utf-8", "replace") if p.returncode == 0 else None


def ours(qf, path):
    return run([qf, "extract", path]) or ""


def num_text(v):
    return "%d" % v if v == int(v) and abs(v) < 1e15 else "%.6g" % v


def xlrd_text(path):
    import xlrd
    out = []
    book = xlrd.open_workbook(path)
    for sheet in book.sheets():
        out.append(sheet.name)
        for r in range(sheet.nrows):
            for c in sheet.row(r):
                if c.ctype == xlrd.XL_CELL_NUMBER:
                    out.append(num_text(c.value))
                elif c.ctype == xlrd.XL_CELL_TEXT:
                    out.append(c.value)
    return "\n".join(out)


def lo_pptx_text(path, work):
    subprocess.run(["soffice", "-env:UserInstallation=file://%s/profile" % work, "--headless",
                    "--convert-to", "pptx", "--outdir", work, path], capture_output=True)
    pptx = os.path.join(work, os.path.splitext(os.path.basename(path))[0] + ".pptx")
    if not os.path.exists(pptx):
        return None
    text = []
    with zipfile.ZipFile(pptx) as z:
        for name in z.namelist():
            if re.match(r"ppt/(slides/slide|notesSlides/notesSlide)\d+\.xml$", name):
                text += re.findall(r"<a:t>([^<]*)</a:t>", z.read(name).decode("utf-8"))
    return "\n".join(text)


def references(path, work):
    ext = os.path.splitext(path)[1].lower()
    if ext == ".doc":
        return {"antiword": run(["antiword", "-m", "UTF-8.txt", path]),
                "catdoc": run(["catdoc", "-d", "utf-8", path])}
    if ext == ".xls":
        try:
            return {"xlrd": xlrd_text(path)}
        except Exception as e:  # xlrd refuses some files outright
            print("  xlrd: %s" % e)
            return {"xlrd": None}
    if ext == ".ppt":
        return {"LibreOffice": lo_pptx_text(path, work)}
    return {}


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    qf = sys.argv[1]
    here = os.path.dirname(os.path.abspath(__file__))
    files = sys.argv[2:] or sorted(glob.glob(os.path.join(here, "..", "tests", "fixtures", "legacy", "*.[dpx][ol][cst]")))
    work = tempfile.mkdtemp()
    missing_total = 0
    try:
        for path in files:
            mine = re.sub(r"\s+", "", ours(qf, path))
            for name, text in references(path, work).items():
                if text is None:
                    print("%s: %s gave no text" % (os.path.basename(path), name))
                    continue
                words = WORD.findall(text)
                missing = [w for w in dict.fromkeys(words) if w not in mine]
                missing_total += len(missing)
                print("%s: %s finds %d words, %d of them not in ours%s" % (
                    os.path.basename(path), name, len(words), len(missing),
                    (": " + " ".join(missing[:40])) if missing else ""))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("words missing in all: %d" % missing_total)
    return 0


if __name__ == "__main__":
    sys.exit(main())
