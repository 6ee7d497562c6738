#!/usr/bin/env python3
"""Prints the version resource of a Windows .exe, one `key=value` a line:
fixed (the binary FILEVERSION), product (PRODUCTVERSION), then the string
values FileVersion, ProductVersion, ProductName, FileDescription, LegalCopyright.
Reads the bytes only, so it runs without Wine."""
import struct
import sys

STRINGS = ["FileVersion", "ProductVersion", "ProductName", "FileDescription", "LegalCopyright"]


def fixed_versions(data):
    at = data.find(struct.pack("<I", 0xFEEF04BD))
    if at < 0:
        return None
    fms, fls, pms, pls = struct.unpack_from("<4I", data, at + 8)
    fmt = lambda ms, ls: "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
    return fmt(fms, fls), fmt(pms, pls)


def string_value(data, key):
    """The value after a String block's key: UTF-16LE, padded to 4 bytes."""
    needle = (key + "\0").encode("utf-16-le")
    at = data.find(needle)
    if at < 0:
        return None
    pos = at + len(needle)
    while pos % 4:
        pos += 1
    end = pos
    while end + 1 < len(data) and data[end:end + 2] != b"\0\0":
        end += 2
    return data[pos:end].decode("utf-16-le")


def main():
    data = open(sys.argv[1], "rb").read()
    fixed = fixed_versions(data)
    if not fixed:
        print("no version resource", file=sys.stderr)
        return 1
    print("fixed=" + fixed[0])
    print("product=" + fixed[1])
    for key in STRINGS:
        print("%s=%s" % (key, string_value(data, key)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
