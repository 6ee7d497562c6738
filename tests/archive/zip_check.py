#!/usr/bin/env python3
"""Checks a ZIP archive with Python's zipfile: every CRC, the UTF-8 flag, and
when a list is given ("size<TAB>sha256<TAB>name" lines) the names in order,
the sizes and the contents. Usage: zip_check.py ARCHIVE [LIST]"""
import hashlib
import sys
import zipfile


def main():
    path = sys.argv[1]
    listing = sys.argv[2] if len(sys.argv) > 2 and sys.argv[2] else None
    with zipfile.ZipFile(path) as zf:
        bad = zf.testzip()
        if bad is not None:
            sys.exit(f"bad CRC in {bad}")
        infos = zf.infolist()
        for info in infos:
            if not info.filename.isascii() and not info.flag_bits & 0x800:
                sys.exit(f"{info.filename}: UTF-8 flag not set")
        if listing is None:
            print(f"zipfile: {len(infos)} entries ok")
            return
        with open(listing, encoding="utf-8") as f:
            want = [line.rstrip("\n").split("\t", 2) for line in f if line.strip()]
        names = [i.filename for i in infos]
        if names != [w[2] for w in want]:
            sys.exit(f"names differ: {names[:5]} … against {[w[2] for w in want][:5]} …")
        for info, (size, digest, name) in zip(infos, want):
            if info.file_size != int(size):
                sys.exit(f"{name}: size {info.file_size}, expected {size}")
            if digest:
                h = hashlib.sha256()
                with zf.open(info) as entry:
                    for block in iter(lambda: entry.read(1 << 20), b""):
                        h.update(block)
                if h.hexdigest() != digest:
                    sys.exit(f"{name}: content differs")
        print(f"zipfile: {len(infos)} entries match")


if __name__ == "__main__":
    main()
