#!/usr/bin/env python3
"""Search agreement over real files: `qf search --json` against a plain check.

Imports every file of the given folders into one course, indexes it, reads
back each file's stored text with `qf extract`, and for a set of queries
computes the expected files by plain Python: every word present (in the name
or the text, ASCII case-blind), the phrase present, the excluded word absent,
either side of OR. Prints one line per query and the agreement; exits 1 on
any difference.

Usage: search_corpus.py QF FOLDER... [--queries FILE]   (one query a line)
"""
import json
import os
import re
import subprocess
import sys
import tempfile

# Everyday queries; words of one to four characters, phrases, exclusions, OR.
QUERIES = [
    "傅里叶", "变换", "傅里叶 变换", "数据 结构", "数据结构", "链表", "进程 调度", "heap", "Heap sort",
    "\"heap sort\"", "算法 -排序", "排序 OR 查找", "成绩|分数", "的", "课", "a", "th", "ion", "第 章",
    "实验 报告", "作业", "考试 -期末", "x", "2023", "“快速排序”", "matrix", "操作系统 进程", "图",
    "表", "the of", "期末", "课程 大纲", "-的",
]


def words(q):
    """The query's clauses and exclusions, read by a deliberately plain rule."""
    out, excl, pending_or = [], [], False
    for m in re.finditer(r'-?"[^"]*"?|-?“[^”]*”?|[^\s,;　|]+|\|', q):
        tok = m.group(0)
        neg = tok.startswith("-") and len(tok) > 1
        if neg:
            tok = tok[1:]
        if tok in ("OR", "|") and not neg:
            pending_or = True
            continue
        tok = tok.strip('"“”').lower()
        if not tok:
            continue
        if neg:
            excl.append(tok)
        elif pending_or and out:
            out[-1].append(tok)
        else:
            out.append([tok])
        pending_or = False
    return out, excl


def lower_ascii(s):
    return "".join(c.lower() if "A" <= c <= "Z" else c for c in s)


def expected(q, docs):
    clauses, excl = words(q)
    if not clauses:
        return set()
    hit = set()
    for name, text in docs.items():
        hay = (lower_ascii(name), lower_ascii(text))
        ok = all(any(w in h for w in alts for h in hay) for alts in clauses)
        ok = ok and not any(x in h for x in excl for h in hay)
        if ok:
            hit.add(name)
    return hit


def main():
    args = sys.argv[1:]
    queries = QUERIES
    if "--queries" in args:
        i = args.index("--queries")
        with open(args[i + 1], encoding="utf-8") as f:
            queries = [line.rstrip("\n") for line in f if line.strip()]
        del args[i:i + 2]
    qf, folders = args[0], args[1:]
    work = tempfile.mkdtemp(prefix="qf-corpus.")
    db = os.path.join(work, "qf.db")

    def run(*a):
        p = subprocess.run([qf, "--db", db, *a], stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600)
        return p.returncode, p.stdout.decode("utf-8", "replace")

    _, added = run("course", "add", "语料")
    course_root = added.rstrip("\n").split("\t")[1]
    paths = [os.path.join(d, e) for d in folders for e in sorted(os.listdir(d))]
    run("import", "语料", *[p for p in paths if os.path.isfile(p)])
    run("index", "语料")
    _, listing = run("files", "语料", "--json")
    docs = {}
    for f in json.loads(listing):
        text = ""
        if f.get("indexed"):
            rc, out = run("extract", os.path.join(course_root, f["rel_path"].replace("\\", "/")))
            text = out.rstrip("\n") if rc == 0 else ""
        docs[f["name"]] = text
    agree = 0
    for q in queries:
        _, out = run("search", q, "--json", "--limit", "100000")
        got = {h["name"] for h in json.loads(out or "[]")}
        want = expected(q, docs)
        same = got == want
        agree += same
        print("%s\t%d\t%s" % ("ok  " if same else "DIFF", len(want), q))
        if not same:
            print("    only qf:", sorted(got - want), " only plain:", sorted(want - got))
    print("agreement: %d of %d queries over %d files" % (agree, len(queries), len(docs)))
    return 0 if agree == len(queries) else 1


if __name__ == "__main__":
    sys.exit(main())
