#!/usr/bin/env python3
"""Draws the application icon (a cream page with a quill on an orange tile)
at 16, 24, 32, 48 and 256 pixels and writes quillfolio.ico beside this script.
Plain Python: 32-bit BMP entries for the small sizes, PNG for 256."""
import os
import struct
import zlib

ORANGE = (255, 168, 64)
DARK = (26, 26, 26)
CREAM = (255, 243, 214)
INK = (122, 87, 38)


def inside_round_rect(x, y, x0, y0, x1, y1, r):
    if x < x0 or x > x1 or y < y0 or y > y1:
        return False
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def dist_to_segment(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    qx, qy = ax + t * dx, ay + t * dy
    return ((px - qx) ** 2 + (py - qy) ** 2) ** 0.5


def pixel(u, v):
    """Colour (r, g, b, a) at unit coordinates u, v in [0, 1)."""
    if not inside_round_rect(u, v, 0.02, 0.02, 0.98, 0.98, 0.2):
        return (0, 0, 0, 0)
    if not inside_round_rect(u, v, 0.07, 0.07, 0.93, 0.93, 0.16):
        return DARK + (255,)
    # The page, with three ruled lines.
    if 0.24 <= u <= 0.70 and 0.20 <= v <= 0.82:
        if u <= 0.27 or u >= 0.67 or v <= 0.23 or v >= 0.79:
            return DARK + (255,)
        for line in (0.38, 0.50, 0.62):
            if abs(v - line) < 0.022 and u < 0.56:
                return INK + (255,)
        # The quill crosses the page.
    d = dist_to_segment(u, v, 0.40, 0.74, 0.82, 0.16)
    if d < 0.035:
        return DARK + (255,)
    if d < 0.085 and u + v > 0.95 and v < 0.6:
        return CREAM + (255,)
    if 0.24 <= u <= 0.70 and 0.20 <= v <= 0.82:
        return CREAM + (255,)
    return ORANGE + (255,)


def render(size):
    rows = []
    ss = 4  # supersampling per axis
    for y in range(size):
        row = []
        for x in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(ss):
                for sx in range(ss):
                    r, g, b, a = pixel((x + (sx + 0.5) / ss) / size, (y + (sy + 0.5) / ss) / size)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            a = acc[3] / (ss * ss)
            if acc[3]:
                row.append((acc[0] // acc[3], acc[1] // acc[3], acc[2] // acc[3], int(a)))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def bmp_entry(rows):
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    mask_stride = ((size + 31) // 32) * 4
    mask = bytes(mask_stride * size)
    return header + pixels + mask


def png_entry(rows):
    size = len(rows)
    raw = b"".join(b"\x00" + b"".join(bytes(p) for p in row) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    ihdr = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def main():
    sizes = [16, 24, 32, 48, 256]
    images = [png_entry(render(s)) if s == 256 else bmp_entry(render(s)) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for s, data in zip(sizes, images):
        dim = 0 if s == 256 else s
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b"".join(images)
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "quillfolio.ico")
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
