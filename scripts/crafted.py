#!/usr/bin/env python3
"""Crafted hostile documents, and a run of qf over them.

Each class below is a file a student could meet in a downloaded archive that
once made a reader's work grow with the square of its size, or its memory
without bound. `--scale` multiplies the count that makes each one large:
1 gives files of some KB (CI), 64 files of a few MB (scripts/reliability.sh).

make DIR:  writes every class into DIR.
run:       gives each file to `qf extract --work` (or `qf sheet` for a
           workbook) and checks that it answers (text or a note, exit 0 or 1)
           within WORK_BOUND units of work and, natively, MEMORY_BOUND_MB of
           peak memory; prints each file's size, work, time and peak memory.
scaling:   the work of each class at 1, 2, 4 and 8 times --scale grows at
           most 2.2, 4.5 and 9 times.
Usage: crafted.py make DIR [--scale S]
       crafted.py run --qf EXE [--emulator CMD] [--scale S] [--only NAME]
       crafted.py scaling --qf EXE [--emulator CMD] [--scale S] [--only NAME]
"""
import argparse
import os
import shlex
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

# The document budget of the readers (kExtractWork) and what a file may spend
# past it before a reader notices: one inflate step or one record.
WORK_BOUND = (1 << 30) + (4 << 20)
# Peak memory of one qf process on one crafted file.
MEMORY_BOUND_MB = 400
# Seconds before a file counts as unanswered (under Wine and a loaded machine).
TIMEOUT = 300


# ---------------------------------------------------------------- PDF

def pdf(objects, root=None):
    """A PDF of numbered object bodies; the page tree is object 2 when given."""
    out = bytearray(b"%PDF-1.4\n")
    for num, body in objects:
        out += b"%d 0 obj\n" % num + body + b"\nendobj\n"
    out += b"trailer\n<</Root %d 0 R>>\n%%%%EOF\n" % (root or 1)
    return bytes(out)


def stream(data, dict_=b""):
    return b"<<" + dict_ + b"/Length %d>>\nstream\n" % len(data) + data + b"\nendstream"


def one_page(content, resources=b"", more=(), deflate=True):
    data = zlib.compress(content) if deflate else content
    filt = b"/Filter/FlateDecode" if deflate else b""
    objs = [(1, b"<</Type/Catalog/Pages 2 0 R>>"), (2, b"<</Type/Pages/Kids[3 0 R]/Count 1>>"),
            (3, b"<</Type/Page/Parent 2 0 R/Resources<<" + resources + b">>/Contents 4 0 R>>"),
            (4, stream(data, filt))]
    return pdf(objs + list(more))


def pdf_cid_widths(n):
    """A /W of one range over every code and n codes after it; n glyphs past them."""
    w = b"0 65535 600 " + b" ".join(b"%d [500]" % i for i in range(1, n + 1))
    content = b"BT /F1 10 Tf <" + b"FFFF" * n + b"> Tj ET"
    return one_page(content, b"/Font<</F1 7 0 R>>",
                    [(7, b"<</Type/Font/Subtype/Type0/DescendantFonts[8 0 R]>>"),
                     (8, b"<</W [" + w + b"]>>")])


def pdf_huge_w(n):
    """A /W of n single-code arrays, far more codes than any font has."""
    w = b"".join(b"%d [%d]" % (i, 500 + i % 7) for i in range(n))
    return one_page(b"BT /F1 10 Tf <00010002> Tj ET", b"/Font<</F1 7 0 R>>",
                    [(7, b"<</Type/Font/Subtype/Type0/DescendantFonts[8 0 R]>>"),
                     (8, stream(zlib.compress(b"[" + w + b"]"), b"/Filter/FlateDecode"))])


def pdf_unknown_names(n):
    """n XObjects in the resources and n names drawn that none of them is."""
    names = b"".join(b"/X%d 5 0 R" % i for i in range(n))
    content = b"".join(b"/Y%d Do\n" % i for i in range(n))
    return one_page(content, b"/XObject<<" + names + b">>", [(5, b"<</Subtype/Image>>")])


def pdf_shared_tounicode(n):
    """n fonts naming one ToUnicode map of n entries and one font program."""
    cmap = b"beginbfchar " + b"".join(b"<%04X> <4E%02X> " % (i, i % 256) for i in range(n)) + b"endbfchar"
    fonts = b"".join(b"/F%d %d 0 R" % (i, 100 + i) for i in range(n))
    content = b"BT " + b"".join(b"/F%d 10 Tf <0001> Tj " % i for i in range(n)) + b"ET"
    more = [(9, stream(zlib.compress(cmap), b"/Filter/FlateDecode")),
            (10, stream(zlib.compress(b"/Encoding 256 array\n" + b"dup 65 /A put\n" * n), b"/Filter/FlateDecode")),
            (11, b"<</FontFile 10 0 R>>")]
    more += [(100 + i, b"<</Type/Font/ToUnicode 9 0 R/FontDescriptor 11 0 R>>") for i in range(n)]
    return one_page(content, b"/Font<<" + fonts + b">>", more)


def pdf_ligatures(n):
    """A code that maps to 32 characters, shown n times in one string."""
    cmap = b"beginbfchar <01> <" + b"0066" * 32 + b"> endbfchar"
    return one_page(b"BT /F1 10 Tf <" + b"01" * n + b"> Tj ET", b"/Font<</F1 7 0 R>>",
                    [(7, b"<</Type/Font/ToUnicode 9 0 R>>"), (9, stream(cmap))])


def pdf_one_line(n):
    """n runs on one baseline, none of them ending the line."""
    return one_page(b"BT /F1 10 Tf " + b"(abcdefgh) Tj " * n + b"ET")


def pdf_tj_array(n):
    """One TJ array of n strings."""
    return one_page(b"BT /F1 10 Tf [" + b"(abcdefgh) -10 " * n + b"] TJ ET")


def pdf_form_self(n):
    """A form that draws itself ten times; n pages draw it."""
    kids = b" ".join(b"%d 0 R" % (10 + i) for i in range(n))
    objs = [(1, b"<</Type/Catalog/Pages 2 0 R>>"), (2, b"<</Type/Pages/Kids[" + kids + b"]>>"),
            (5, stream(b"BT (x) Tj ET " + b"/Me Do " * 10, b"/Subtype/Form/Resources 6 0 R")),
            (6, b"<</XObject<</Me 5 0 R>>>>"), (7, stream(b"/Me Do"))]
    objs += [(10 + i, b"<</Type/Page/Parent 2 0 R/Resources 6 0 R/Contents 7 0 R>>") for i in range(n)]
    return pdf(objs)


def pdf_pages(n):
    """n pages under one node of the page tree, inheriting its resources."""
    kids = b" ".join(b"%d 0 R" % (10 + 2 * i) for i in range(n))
    objs = [(1, b"<</Type/Catalog/Pages 2 0 R>>"),
            (2, b"<</Type/Pages/Resources<</Font<<>>>>/Kids[" + kids + b"]>>")]
    for i in range(n):
        objs.append((10 + 2 * i, b"<</Type/Page/Parent 2 0 R/Contents %d 0 R>>" % (11 + 2 * i)))
        objs.append((11 + 2 * i, stream(b"BT (page %d) Tj ET" % i)))
    return pdf(objs)


# ---------------------------------------------------------------- compound files

def cfb(streams):
    """A compound file of 4 KiB sectors holding `streams` (name -> bytes),
    each padded past the mini-stream cutoff so that no mini stream is needed."""
    sec = 4096
    data, fat, starts = bytearray(), [], {}
    for name, body in streams.items():
        body = body + b"\0" * max(0, 4096 - len(body))
        count = (len(body) + sec - 1) // sec
        starts[name] = (len(fat), len(body))
        fat += [len(fat) + k + 1 for k in range(count - 1)] + [0xFFFFFFFE]
        data += body + b"\0" * (count * sec - len(body))
    entries = [("Root Entry", 5, 0xFFFFFFFE, 0)] + [(n, 2, s, size) for n, (s, size) in starts.items()]
    dir_bytes = bytearray()
    for i, (name, kind, start, size) in enumerate(entries):
        raw = name.encode("utf-16-le") + b"\0\0"
        e = raw + b"\0" * (64 - len(raw))
        child = 1 if i == 0 else 0xFFFFFFFF
        right = i + 1 if 0 < i < len(entries) - 1 else 0xFFFFFFFF
        e += struct.pack("<HBBIII", len(raw), kind, 1, 0xFFFFFFFF, right, child)
        e += b"\0" * 36 + struct.pack("<IQ", start, size)
        dir_bytes += e
    dir_sectors = (len(dir_bytes) + sec - 1) // sec
    dir_bytes += b"\0" * (dir_sectors * sec - len(dir_bytes))
    dir_start = len(fat)
    fat += [dir_start + k + 1 for k in range(dir_sectors - 1)] + [0xFFFFFFFE]
    per = sec // 4
    fat_sectors = (len(fat) + per) // per
    while (len(fat) + fat_sectors + per - 1) // per > fat_sectors:
        fat_sectors += 1
    fat_start = len(fat)
    fat += [0xFFFFFFFD] * fat_sectors
    assert fat_sectors <= 109, "too large for a header's DIFAT"
    fat += [0xFFFFFFFF] * (fat_sectors * per - len(fat))
    head = bytearray(b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + b"\0" * 16)
    head += struct.pack("<HHHHH", 0x3E, 4, 0xFFFE, 12, 6) + b"\0" * 6
    head += struct.pack("<IIIIIIIII", 0, fat_sectors, dir_start, 0, 4096, 0xFFFFFFFE, 0, 0xFFFFFFFE, 0)
    difat = [fat_start + k for k in range(fat_sectors)] + [0xFFFFFFFF] * (109 - fat_sectors)
    head += struct.pack("<109I", *difat)
    head += b"\0" * (sec - len(head))
    return bytes(head + data + dir_bytes + struct.pack("<%dI" % len(fat), *fat))


def prec(ver_instance, rtype, payload):
    return struct.pack("<HHI", ver_instance, rtype, len(payload)) + payload


def ppt(list_texts, shapes, dir_ids, edits):
    """A slide list of `list_texts` texts, a slide of `shapes` others, a persist
    directory of `dir_ids` ids named by `edits` user edits."""
    slide = prec(0x0F, 0x03EE, b"".join(prec(0, 0x0FA8, b"shape%d" % i) for i in range(shapes)))
    entries = prec(0, 0x03F3, struct.pack("<I", 1) + b"\0" * 16)
    entries += b"".join(prec(0, 0x0FA8, b"list%d" % i) for i in range(list_texts))
    document = prec(0x0F, 0x03E8, prec(0x0F, 0x0FF0, entries))
    ids = struct.pack("<III", 1 | (2 << 20), 0, len(slide))
    ids += b"".join(struct.pack("<II", (100 + i) | (1 << 20), 0) for i in range(dir_ids))
    dir_at = len(slide) + len(document)
    s = bytearray(slide + document + prec(0, 0x1772, ids))
    prev = 0
    for _ in range(edits):
        at = len(s)
        s += prec(0, 0x0FF5, struct.pack("<IIIIIII", 0, 0, prev, dir_at, 2, 3, 0))
        prev = at
    user = prec(0, 0x0FF6, struct.pack("<III", 20, 0xE391C05F, prev) + b"\0" * 8)
    return cfb({"PowerPoint Document": bytes(s), "Current User": user})


def ppt_edits(n):
    return ppt(1, 1, 50 * n, 16 * n)


def ppt_shapes(n):
    return ppt(400 * n, 400 * n, 1, 1)


def doc_pieces(n):
    """n pieces of 1000 characters, all reading the same text."""
    wd = bytearray(8192)
    struct.pack_into("<HH", wd, 0, 0xA5EC, 0xC1)
    struct.pack_into("<H", wd, 32, 14)
    struct.pack_into("<H", wd, 62, 22)
    struct.pack_into("<I", wd, 76, n * 1000)
    struct.pack_into("<H", wd, 152, 93)
    wd[4096:5096] = bytes(ord("a") + i % 26 for i in range(1000))
    plc = b"".join(struct.pack("<I", i * 1000) for i in range(n + 1))
    plc += b"".join(b"\0\0" + struct.pack("<I", 0x40000000 | 8192) + b"\0\0" for _ in range(n))
    table = b"\x02" + struct.pack("<I", len(plc)) + plc
    struct.pack_into("<II", wd, 154 + 8 * 33, 0, len(table))
    struct.pack_into("<H", wd, 10, 0x0200)  # the table stream is 1Table
    return cfb({"WordDocument": bytes(wd), "1Table": table})


def biff(rtype, payload):
    return struct.pack("<HH", rtype, len(payload)) + payload


def xls_many_sheets(n):
    """Sheets of 250 rows of MULRK records, 200 cells each: cells of the workbook
    far past what one sheet may hold."""
    bof = biff(0x0809, struct.pack("<HHHHII", 0x0600, 0x0005, 0, 0, 0, 0))
    sheet_bof = biff(0x0809, struct.pack("<HHHHII", 0x0600, 0x0010, 0, 0, 0, 0))
    rows = b"".join(biff(0x00BD, struct.pack("<HH", r, 0) + struct.pack("<HI", 0, 0x3FF00000) * 200 +
                         struct.pack("<H", 199)) for r in range(250))
    sheet = sheet_bof + rows + biff(0x000A, b"")
    sheets = max(1, n // 4)
    names = [b"S%d" % i for i in range(sheets)]
    head_len = len(bof) + sum(len(biff(0x0085, b"\0" * 8 + nm)) for nm in names) + 4
    book = bof
    for i, nm in enumerate(names):
        book += biff(0x0085, struct.pack("<IBBBB", head_len + i * len(sheet), 0, 0, len(nm), 0) + nm)
    book += biff(0x000A, b"")
    return cfb({"Workbook": book + sheet * sheets})


# ---------------------------------------------------------------- ZIP and text

def zip_file(items, zip64=False):
    """A ZIP of (name, data) stored or deflated entries."""
    out, central = bytearray(), bytearray()
    for name, data, method in items:
        packed = data if method == 0 else zlib.compress(data)[2:-4]
        crc = zlib.crc32(data)
        off = len(out)
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, method, 0, 0, crc, len(packed), len(data),
                           len(name), 0) + name + packed
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, method, 0, 0, crc, len(packed),
                               len(data), len(name), 0, 0, 0, 0, 0, off) + name
    return bytes(out) + end_records(len(out), central, len(items), zip64)


def end_records(dir_at, central, count, zip64):
    tail = bytes(central)
    if zip64:
        z64 = dir_at + len(central)
        tail += struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, count, count, len(central), dir_at)
        tail += struct.pack("<IIQI", 0x07064B50, 0, z64, 1)
        count = 0xFFFF
    return tail + struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, min(count, 0xFFFF), min(count, 0xFFFF),
                              len(central), dir_at, 0)


def zip_many_entries(n):
    """An archive whose directory names n entries, all the same local data."""
    local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 0, 0, 0, 0, 0, 0, 1, 0) + b"a"
    central = bytearray()
    for i in range(n):
        name = b"[Content_Types]%d.xml" % i
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 0, 0, 0, 0, 0, 0, len(name), 0, 0, 0,
                               0, 0, 0) + name
    return local + end_records(len(local), central, n, True)


def xlsx_shared_strings(n):
    """Millions of empty shared strings and a sheet naming one."""
    sst = b"<sst>" + b"<si/>" * (100000 * n) + b"<si><t>end</t></si></sst>"
    sheet = b"<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>%d</v></c></row></sheetData></worksheet>" % (
        100000 * n)
    return zip_file([(b"[Content_Types].xml", b"<Types/>", 8), (b"xl/sharedStrings.xml", sst, 8),
                     (b"xl/worksheets/sheet1.xml", sheet, 8)])


def rtf_lone_bytes(n):
    """Escaped GBK characters each between plain letters: one conversion each."""
    return b"{\\rtf1\\ansi\\ansicpg936 " + b"a\\'b0\\'a1" * (20000 * n) + b"}"


def rtf_mixed(n):
    """One long run of escaped bytes, GBK and Big5 pairs mixed."""
    return b"{\\rtf1\\ansi " + b"\\'b0\\'a1\\'a4\\'a4" * (20000 * n) + b"}"


# name, extension, maker, reader command, count at scale 1
CLASSES = [
    ("cid_widths", "pdf", pdf_cid_widths, "extract", 2000),
    ("huge_w", "pdf", pdf_huge_w, "extract", 20000),
    ("unknown_names", "pdf", pdf_unknown_names, "extract", 2000),
    ("shared_tounicode", "pdf", pdf_shared_tounicode, "extract", 300),
    ("ligatures", "pdf", pdf_ligatures, "extract", 20000),
    ("one_line", "pdf", pdf_one_line, "extract", 20000),
    ("tj_array", "pdf", pdf_tj_array, "extract", 20000),
    ("form_self", "pdf", pdf_form_self, "extract", 4),
    ("pages", "pdf", pdf_pages, "extract", 1000),
    ("ppt_edits", "ppt", ppt_edits, "extract", 1),
    ("ppt_shapes", "ppt", ppt_shapes, "extract", 1),
    ("doc_pieces", "doc", doc_pieces, "extract", 100),
    ("xls_sheets", "xls", xls_many_sheets, "extract", 8),
    ("xls_sheets_sheet", "xls", xls_many_sheets, "sheet", 8),
    ("zip_entries", "xlsx", zip_many_entries, "extract", 20000),
    ("shared_strings", "xlsx", xlsx_shared_strings, "extract", 1),
    ("shared_strings_sheet", "xlsx", xlsx_shared_strings, "sheet", 1),
    ("rtf_lone_bytes", "rtf", rtf_lone_bytes, "extract", 1),
    ("rtf_mixed", "rtf", rtf_mixed, "extract", 1),
]


def make(folder, scale, only=None):
    os.makedirs(folder, exist_ok=True)
    made = []
    for name, ext, maker, cmd, count in CLASSES:
        if only and name != only:
            continue
        path = os.path.join(folder, "%s.%s" % (name, ext))
        if not os.path.exists(path):
            with open(path, "wb") as f:
                f.write(maker(count * scale))
        made.append((name, path, cmd))
    return made


def run_one(qf, emulator, cmd, path):
    """(exit code, work or None, seconds, peak KiB or None, stderr)."""
    # Under Wine the host's root is drive Z:.
    arg = "Z:" + os.path.abspath(path).replace("/", "\\") if emulator else path
    args = emulator + [qf] + (["extract", "--work", arg] if cmd == "extract" else ["sheet", arg])
    # A child forked from this process starts with its pages counted: GNU
    # time, itself small, measures qf alone.
    gnu_time = os.path.exists("/usr/bin/time") and not emulator
    if gnu_time:
        args = ["/usr/bin/time", "-f", "qf-peak-kib %M"] + args
    start = time.monotonic()
    with tempfile.TemporaryFile() as err_file:
        p = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=err_file)
        timer = threading.Timer(TIMEOUT, p.kill)
        timer.start()
        # wait4 gives this child's own peak memory.
        _, status, usage = os.wait4(p.pid, 0)
        timer.cancel()
        p.returncode = os.waitstatus_to_exitcode(status)
        secs = time.monotonic() - start
        err_file.seek(0)
        err = err_file.read().decode("utf-8", "replace")
    if secs >= TIMEOUT:
        return None, None, secs, None, "timed out"
    work, peak = None, None if gnu_time else usage.ru_maxrss
    for line in err.splitlines():
        if line.startswith("work\t"):
            work = int(line.split("\t")[1])
        elif line.startswith("qf-peak-kib "):
            peak = int(line.split()[1])
    err = "\n".join(ln for ln in err.splitlines()
                    if not ln.startswith("qf-peak-kib ") and not ln.startswith("Command exited with"))
    return p.returncode, work, secs, peak, err


def run(args):
    emulator = shlex.split(args.emulator) if args.emulator else []
    failures = 0
    with tempfile.TemporaryDirectory(prefix="qf-crafted-") as tmp:
        files = make(tmp, args.scale, args.only)
        print("%-22s %10s %12s %8s %9s  %s" % ("file", "bytes", "work", "seconds", "peak MiB", "answer"))
        for name, path, cmd in files:
            rc, work, secs, peak, err = run_one(args.qf, emulator, cmd, path)
            peak_mb = peak / 1024 if peak is not None else None
            problems = []
            if rc not in (0, 1):
                problems.append("exit %s" % rc)
            if rc == 1 and not [ln for ln in err.splitlines() if ln.strip() and not ln.startswith("work\t")]:
                problems.append("no note")
            if cmd == "extract" and (work is None or work > WORK_BOUND):
                problems.append("work %s past %d" % (work, WORK_BOUND))
            if not emulator and peak_mb is not None and peak_mb > MEMORY_BOUND_MB:
                problems.append("peak %.0f MiB past %d" % (peak_mb, MEMORY_BOUND_MB))
            lines = [ln for ln in err.strip().splitlines() if not ln.startswith("work\t")]
            note = lines[-1] if rc == 1 and lines else ("text" if rc == 0 else "")
            print("%-22s %10d %12s %8.2f %9s  %s%s" % (
                name, os.path.getsize(path), work if work is not None else "-", secs,
                "%.0f" % peak_mb if peak_mb is not None else "-", note,
                ("  FAIL: " + "; ".join(problems)) if problems else ""))
            sys.stdout.flush()
            failures += bool(problems)
    print("%d of %d files within bounds" % (len(files) - failures, len(files)))
    return 1 if failures else 0


def scaling(args):
    """Work of each class at 1, 2, 4 and 8 times --scale: at most 2.2, 4.5, 9 times."""
    emulator = shlex.split(args.emulator) if args.emulator else []
    failures = 0
    print("%-22s %12s %6s %6s %6s" % ("file", "work", "x2", "x4", "x8"))
    with tempfile.TemporaryDirectory(prefix="qf-scaling-") as tmp:
        for name, ext, maker, cmd, count in CLASSES:
            if cmd != "extract" or (args.only and name != args.only):
                continue
            works = []
            for k in (1, 2, 4, 8):
                path = os.path.join(tmp, "%s-%d.%s" % (name, k, ext))
                with open(path, "wb") as f:
                    f.write(maker(count * args.scale * k))
                works.append(run_one(args.qf, emulator, cmd, path)[1] or 0)
                os.remove(path)
            ratios = [w / works[0] if works[0] else float("inf") for w in works[1:]]
            bad = any(r > most for r, most in zip(ratios, (2.2, 4.5, 9)))
            failures += bad
            print("%-22s %12d %6.2f %6.2f %6.2f%s" % (name, works[0], *ratios, "  FAIL" if bad else ""))
            sys.stdout.flush()
    return 1 if failures else 0


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = ap.add_subparsers(dest="what", required=True)
    mk = sub.add_parser("make")
    mk.add_argument("dir")
    mk.add_argument("--scale", type=int, default=1)
    rn = sub.add_parser("run")
    rn.add_argument("--qf", required=True)
    rn.add_argument("--emulator", default="")
    rn.add_argument("--scale", type=int, default=1)
    rn.add_argument("--only")
    sc = sub.add_parser("scaling")
    sc.add_argument("--qf", required=True)
    sc.add_argument("--emulator", default="")
    sc.add_argument("--scale", type=int, default=1)
    sc.add_argument("--only")
    a = ap.parse_args()
    if a.what == "scaling":
        return scaling(a)
    if a.what == "make":
        for name, path, _ in make(a.dir, a.scale):
            print(path)
        return 0
    return run(a)


if __name__ == "__main__":
    sys.exit(main())
