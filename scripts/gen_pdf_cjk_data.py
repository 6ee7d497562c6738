#!/usr/bin/env python3
"""Writes text/pdf_cjk_data.cpp from Debian's poppler-data: Adobe's CMap
resources (Copyright 1990-2018 Adobe, BSD-3-Clause; only the cMap/ folder,
whose licence that is). Kept: the code -> CID ranges of the horizontal
predefined CMaps of the four CJK collections, and each collection's
CID -> Unicode table: Adobe's Adobe-<collection>-UCS2 map, with the CIDs it
lacks found by inverting the collection's UTF-32 CMaps. The tables are
packed as LEB128 numbers, deflated and written as base64 text, inflated once on first use.
Run it after changing it and commit the output:
    python3 scripts/gen_pdf_cjk_data.py /usr/share/poppler/cMap > text/pdf_cjk_data.cpp
"""
import base64
import os
import re
import sys
import zlib

COLLECTIONS = [("GB1", "UniGB"), ("CNS1", "UniCNS"), ("Japan1", "UniJIS"), ("Korea1", "UniKS")]
ENCODINGS = {
    "GB1": ["GB-EUC-H", "GBpc-EUC-H", "GBK-EUC-H", "GBKp-EUC-H", "GBK2K-H", "GBT-EUC-H"],
    "CNS1": ["B5pc-H", "ETen-B5-H", "ETenms-B5-H", "HKscs-B5-H", "CNS-EUC-H"],
    "Japan1": ["83pv-RKSJ-H", "90ms-RKSJ-H", "90msp-RKSJ-H", "90pv-RKSJ-H", "Add-RKSJ-H", "EUC-H", "H"],
    "Korea1": ["KSC-EUC-H", "KSCpc-EUC-H", "KSCms-UHC-H", "KSCms-UHC-HW-H"],
}
HEX = r"<([0-9a-fA-F]+)>"


def sections(text, name):
    return re.findall(r"begin%s(.*?)end%s" % (name, name), text, re.S)


def read_cmap(folder, name, seen=()):
    """(codespace [(bytes, lo, hi)], ranges [(lo, hi, cid, bytes)]) with usecmap resolved."""
    text = open(os.path.join(folder, name), encoding="latin-1").read()
    space, ranges = [], []
    m = re.search(r"/([\w.-]+)\s+usecmap", text)
    if m and m.group(1) not in seen:
        space, ranges = read_cmap(folder, m.group(1), seen + (name,))
    for sec in sections(text, "codespacerange"):
        for lo, hi in re.findall(HEX + r"\s*" + HEX, sec):
            space.append((len(lo) // 2, int(lo, 16), int(hi, 16)))
    for sec in sections(text, "cidrange"):
        for lo, hi, cid in re.findall(HEX + r"\s*" + HEX + r"\s*(\d+)", sec):
            ranges.append((int(lo, 16), int(hi, 16), int(cid), len(lo) // 2))
    for sec in sections(text, "cidchar"):
        for code, cid in re.findall(HEX + r"\s*(\d+)", sec):
            ranges.append((int(code, 16), int(code, 16), int(cid), len(code) // 2))
    return space, ranges


def penalised(u):
    # Radicals, compatibility ideographs and vertical or compatibility forms
    # stand for a character that has a plain code of its own.
    return 0x2E80 <= u <= 0x2FDF or 0xF900 <= u <= 0xFAFF or 0xFE10 <= u <= 0xFE4F


def first_char(hexdigits):
    units = [int(hexdigits[i:i + 4], 16) for i in range(0, len(hexdigits) - 3, 4)]
    if len(units) >= 2 and 0xD800 <= units[0] <= 0xDBFF and 0xDC00 <= units[1] <= 0xDFFF:
        return 0x10000 + ((units[0] - 0xD800) << 10) + (units[1] - 0xDC00)
    return units[0] if units else 0


def adobe_ucs2(folder, coll):
    """CID -> character of Adobe's own Adobe-<collection>-UCS2 map."""
    text = open(os.path.join(folder, "Adobe-%s-UCS2" % coll), encoding="latin-1").read()
    out = {}
    for sec in sections(text, "bfchar"):
        for cid, dst in re.findall(HEX + r"\s*" + HEX, sec):
            out[int(cid, 16)] = first_char(dst)
    for sec in sections(text, "bfrange"):
        for lo, hi, dst in re.findall(HEX + r"\s*" + HEX + r"\s*" + HEX, sec):
            base = first_char(dst)
            for c in range(int(lo, 16), int(hi, 16) + 1):
                out[c] = base + c - int(lo, 16)
    return out


def cid_to_unicode(folder, coll, uni):
    """Adobe's CID -> UCS2 map, with what its UTF-32 CMaps add for later CIDs."""
    known = adobe_ucs2(folder, coll)
    best = {}
    for suffix in ("H", "V"):
        _, ranges = read_cmap(folder, "%s-UTF32-%s" % (uni, suffix))
        for lo, hi, cid, _ in ranges:
            for u in range(lo, hi + 1):
                c = cid + u - lo
                key = (suffix == "V", penalised(u), u)
                if c not in best or key < best[c][0]:
                    best[c] = (key, u)
    table = [0] * (max(max(best), max(known)) + 1)
    for c, (_, u) in best.items():
        table[c] = u
    for c, u in known.items():
        if u != 0xFFFD:
            table[c] = u
    return table


def main():
    root = sys.argv[1]
    blob = bytearray()

    def u32(*values):
        # Unsigned LEB128: seven bits a byte, low bits first.
        for v in values:
            while True:
                byte = v & 0x7F
                v >>= 7
                blob.append(byte | (0x80 if v else 0))
                if not v:
                    break

    u32(len(COLLECTIONS))
    for i, (coll, uni) in enumerate(COLLECTIONS):
        folder = os.path.join(root, "Adobe-" + coll)
        table = cid_to_unicode(folder, coll, uni)
        # Deltas from the previous entry deflate far better than the values.
        u32(len(table))
        prev = 0
        for u in table:
            d = u - prev
            u32(d * 2 if d >= 0 else -d * 2 - 1)  # zigzag: small either way
            prev = u
        names = ENCODINGS[coll]
        u32(len(names))
        for name in names:
            space, ranges = read_cmap(folder, name)
            b = name.encode()
            u32(len(b))
            blob.extend(b)
            u32(i, len(space))
            for n, lo, hi in space:
                u32(n, lo, hi)
            # Ranges as steps from the one before: codes and CIDs mostly rise.
            u32(len(ranges))
            last_code = last_cid = 0
            for lo, hi, cid, n in ranges:
                dc, dn = lo - last_code, cid - last_cid
                u32(n, dc * 2 if dc >= 0 else -dc * 2 - 1, hi - lo, dn * 2 if dn >= 0 else -dn * 2 - 1)
                last_code, last_cid = hi, cid + hi - lo
    packed = base64.b64encode(zlib.compress(bytes(blob), 9)).decode()
    print("// Generated by scripts/gen_pdf_cjk_data.py from poppler-data's cMap folder:")
    print("// Adobe's CMap resources, Copyright 1990-2018 Adobe, BSD-3-Clause. Do not edit.")
    print('#include "text/pdf_cjk_data.h"')
    print()
    print("// The packed tables, deflated, in base64 (%d bytes unpacked)." % len(blob))
    print("const char* const kCjkTables =")
    for i in range(0, len(packed), 200):
        print('    "%s"' % packed[i:i + 200])
    print("    ;")
    print("const size_t kCjkTablesSize = %d;" % len(blob))


main()
