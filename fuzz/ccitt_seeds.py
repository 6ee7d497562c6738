#!/usr/bin/env python3
"""Writes the seeds of ccitt_fuzz into fuzz/corpus/ccitt: the coded strip of
each CCITT image among tests/fixtures/scan's PDFs after the five bytes of
parameters the target reads (coding, flags, columns, rows).
Run: python3 fuzz/ccitt_seeds.py"""
import os
import re

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
src = os.path.join(root, "tests", "fixtures", "scan")
out = os.path.join(root, "fuzz", "corpus", "ccitt")
os.makedirs(out, exist_ok=True)
for name in sorted(os.listdir(src)):
    if not name.endswith(".pdf"):
        continue
    data = open(os.path.join(src, name), "rb").read()
    m = re.search(rb"/CCITTFaxDecode\s*/DecodeParms\s*<<(.*?)>>", data, re.S)
    if not m:
        continue
    parms = m.group(1)
    k = int(re.search(rb"/K\s+(-?\d+)", parms).group(1))
    columns = int(re.search(rb"/Columns\s+(\d+)", parms).group(1))
    rows = int(re.search(rb"/Rows\s+(\d+)", parms).group(1))
    start = data.index(b"stream", m.end()) + len(b"stream")
    start += 2 if data[start:start + 2] == b"\r\n" else 1
    strip = data[start:data.index(b"endstream", start)]
    flags = (0 if k < 0 else 1 if k == 0 else 2) | (4 if b"/BlackIs1 true" in parms else 0) | \
        (8 if b"/EncodedByteAlign true" in parms else 0)
    head = bytes([flags, (columns - 1) >> 8, (columns - 1) & 255, (rows - 1) >> 8, (rows - 1) & 255])
    open(os.path.join(out, name[:-4]), "wb").write(head + strip)
