#!/usr/bin/env python3
"""Writes the seeds of the doc, ppt and xls fuzz targets from the fixtures of
tests/fixtures/legacy: whole small files, and the split form (4-byte length
of the first stream, the first stream, the second) that reaches the record
parsers directly. Run by hand after the fixtures change."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
FIX = os.path.join(HERE, "..", "tests", "fixtures", "legacy")


def streams(path):
    d = open(path, "rb").read()
    ss = 1 << struct.unpack_from("<H", d, 0x1E)[0]
    mss = 1 << struct.unpack_from("<H", d, 0x20)[0]
    cutoff = struct.unpack_from("<I", d, 0x38)[0]
    fat = []
    for s in struct.unpack_from("<109I", d, 0x4C):
        if s < 0xFFFFFFFC:
            fat += struct.unpack_from("<%dI" % (ss // 4), d, (s + 1) * ss)

    def chain(s, table, size, unit, base):
        out = b""
        while s < 0xFFFFFFFC and len(out) < size:
            out += base[s * unit:(s + 1) * unit] if base is not None else d[(s + 1) * ss:(s + 2) * ss]
            s = table[s]
        return out[:size]

    raw = chain(struct.unpack_from("<I", d, 0x30)[0], fat, 1 << 30, ss, None)
    entries = []
    for i in range(0, len(raw), 128):
        e = raw[i:i + 128]
        n = struct.unpack_from("<H", e, 0x40)[0]
        entries.append((e[:max(n - 2, 0)].decode("utf-16-le"), e[0x42], *struct.unpack_from("<II", e, 0x74)))
    root = next(e for e in entries if e[1] == 5)
    mini = chain(root[2], fat, root[3], ss, None)
    minifat = list(struct.unpack_from("<%dI" % (len(chain(struct.unpack_from("<I", d, 0x3C)[0], fat, 1 << 30, ss, None)) // 4),
                                      chain(struct.unpack_from("<I", d, 0x3C)[0], fat, 1 << 30, ss, None)))
    out = {}
    for name, typ, start, size in entries:
        if typ == 2:
            out[name] = chain(start, minifat, size, mss, mini) if size < cutoff else chain(start, fat, size, ss, None)
    return out


def split(a, b):
    return struct.pack("<I", len(a)) + a + b


def write(target, name, data):
    os.makedirs(os.path.join(HERE, "corpus", target), exist_ok=True)
    open(os.path.join(HERE, "corpus", target, name), "wb").write(data)


def main():
    for f in ("doc_lo.doc", "doc_word95.doc", "doc_encrypted.doc"):
        write("doc", f, open(os.path.join(FIX, f), "rb").read())
    s = streams(os.path.join(FIX, "doc_lo.doc"))
    write("doc", "doc_lo.split", split(s["WordDocument"], s["1Table"]))
    s = streams(os.path.join(FIX, "ppt_lo.ppt"))
    write("ppt", "ppt_lo.split", split(s["PowerPoint Document"], s["Current User"]))
    for f in ("xls_lo.xls", "xls_xlwt.xls", "xls_biff5.xls", "xls_encrypted.xls"):
        write("xls", f, open(os.path.join(FIX, f), "rb").read())


if __name__ == "__main__":
    main()
