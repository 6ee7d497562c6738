#!/usr/bin/env python3
"""Writes a course folder of mixed material for the archive benchmark:
lecture notes (Chinese and Latin prose), PDFs (prose with binary streams),
DOCX and JPEG stand-ins (already compressed).
Usage: gen_course.py FOLDER FILES MEGABYTES
       gen_course.py --one FILE MEGABYTES   (one recording: mostly noise)"""
import os
import random
import sys


def prose_pool(rng, size):
    han = ["数据", "结构", "算法", "复杂度", "链表", "排序", "递归", "证明", "实验", "报告", "课程", "习题"]
    words = ["".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9)))
             for _ in range(1500)] + han
    out, n = [], 0
    while n < size:
        w = rng.choice(words) + (".\n" if rng.random() < 0.08 else " ")
        out.append(w)
        n += len(w.encode())
    return "".join(out).encode()[:size]


def main():
    rng = random.Random(20240301)
    if sys.argv[1] == "--one":
        path, mb = sys.argv[2], float(sys.argv[3])
        n = int(mb * 1e6)
        with open(path, "wb") as f:
            f.write(prose_pool(rng, n // 20))
            f.write(os.urandom(n - n // 20))
        return
    root, files, mb = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
    pool = prose_pool(rng, 8 << 20)
    # Share of the count and mean size (relative) of notes, PDFs, DOCX, JPEG.
    kinds = [("课件/笔记", ".md", 0.33, 150), ("参考文献", ".pdf", 0.23, 500),
             ("作业", ".docx", 0.20, 250), ("草稿/照片", ".jpg", 0.24, 370)]
    unit = mb * 1e6 / sum(files * share * mean for _, _, share, mean in kinds)
    for folder, ext, share, mean in kinds:
        os.makedirs(os.path.join(root, folder), exist_ok=True)
        for i in range(int(files * share + 0.5)):
            size = int(unit * mean * rng.uniform(0.5, 1.5))
            at = rng.randrange(0, len(pool) - size) if size < len(pool) else 0
            if ext == ".md":
                data = (pool[at:at + size] * (size // len(pool) + 1))[:size]
            elif ext == ".pdf":
                text = size * 2 // 5
                data = b"%PDF-1.5\n" + pool[at:at + text] + b"\nstream\n" + os.urandom(size - text) + b"\nendstream\n"
            else:
                data = (b"PK\x03\x04" if ext == ".docx" else b"\xff\xd8\xff\xe0") + os.urandom(size)
            with open(os.path.join(root, folder, f"第{i:03d}份{ext}"), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
