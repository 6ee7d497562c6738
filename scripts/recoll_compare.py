#!/usr/bin/env python3
"""Search side by side with Recoll (recollindex/recollq) on the same course files.

Run it through scripts/recoll_compare.sh, which installs Recoll's command-line
tools and the helpers its filters need, or directly with the system Python:

    scripts/recoll_compare.py --qf build/native/cli/qf [FOLDER...] [--generated N]
        [--rounds 3] [--reps 15] [--keep]

The files are the committed fixtures (tests/fixtures/{formats,text,legacy,pdf,
cli}) and those of each FOLDER, e.g. the output of tests/pdf/corpus/make_corpus.sh. --generated N adds N generated notes of mixed Chinese and
English text with bench/search's vocabulary.

Both sides index one flat copy of the files, each in a scratch folder of its
own: ours with `qf course add / import / index`, Recoll's with a configuration
of its own (settings in recoll_conf below: CJK text cut into 2-grams, English
stemming, no spelling dictionary). It prints:
- build time, best of --rounds, wall and CPU of the whole processes (CPU from
  wait4, so Recoll's filter children count), the rounds alternating sides;
- index size: our database file against Recoll's xapiandb folder;
- recall of phrases drawn from each file's text as `qf extract` gives it, 2, 4
  and 8 Han characters and 1, 2 and 4 English words; a phrase is kept only when
  the reference text has it too (pdftotext for PDFs, the committed pandoc or
  LibreOffice text beside a fixture), so it is fair to both. Each side's misses
  are listed with a reason when the script can tell: Recoll's own extracted
  text (read back through its Python module) lacks the phrase, or has it and
  its query still misses (its n-gram phrase rules);
- query time of 2-character, long and no-hit queries as whole processes
  (`qf search --json`, snippets included, against `recollq -b`, the bare list,
  and `recollq -A`, with abstracts), paired and alternating, medians, and
  ours/theirs.
"""
import argparse
import json
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
FIXTURES = ["formats", "text", "legacy", "pdf", "cli"]
# Scripts and reference texts beside the fixtures are not course files.
NOT_COURSE = re.compile(r"\.(sh|py|c|ms)$|\.pandoc\.txt$|\.lo\.txt$")
HAN = re.compile(r"[\u4e00-\u9fff]+")
# Recoll's filters are scripts run by /usr/bin/env python3: the system one, with
# lxml, also for those its Python module runs in this process.
os.environ["PATH"] = "/usr/bin:/bin:" + os.environ.get("PATH", "")


def recoll_conf(files, scratch):
    return "\n".join([
        "topdirs = " + files,
        "dbdir = " + os.path.join(scratch, "xapiandb"),
        # CJK runs are indexed as overlapping 2-character grams (Recoll's default
        # n-gram indexing, said explicitly); no Chinese word segmenter.
        "nocjk = 0",
        "cjkngramlen = 2",
        "indexStemmingLanguages = english",
        # Files of unknown type are still indexed by name, as ours keeps them listed.
        "indexallfilenames = 1",
        "usesystemfilecommand = 1",
        # The spelling dictionary built after each run is not part of the index.
        "noaspell = 1",
        "loglevel = 2",
        "logfilename = " + os.path.join(scratch, "recoll.log"),
        "",
    ])


def timed(cmd, out_path=os.devnull):
    """Runs cmd as a whole process: (exit code, wall seconds, CPU seconds of it and its children)."""
    with open(out_path, "wb") as out:
        t0 = time.perf_counter()
        p = subprocess.Popen(cmd, stdout=out, stderr=subprocess.DEVNULL)
        _, status, ru = os.wait4(p.pid, 0)
        wall = time.perf_counter() - t0
    p.returncode = os.waitstatus_to_exitcode(status)
    return p.returncode, wall, ru.ru_utime + ru.ru_stime


def run(cmd):
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600)
    return p.returncode, p.stdout.decode("utf-8", "replace")


# --- The files -------------------------------------------------------------

def bench_vocabulary():
    """bench/search's generator vocabulary, read from its source so both stay one."""
    src = open(os.path.join(REPO, "bench", "search", "bench_search.cpp"), encoding="utf-8").read()

    def block(name):
        m = re.search(r"%s[^=]*=\s*(.*?);" % name, src, re.S)
        return re.findall(r'"([^"]*)"', m.group(1))
    return "".join(block("kHanzi")), block("kPhrases"), block("kWords")


def generate(folder, count, rng, bytes_each=20000):
    """Notes like bench/search's: English words, course phrases and runs of 8 Han characters."""
    hanzi, phrases, words = bench_vocabulary()
    for i in range(count):
        parts, size = [], 0
        while size < bytes_each:
            pick = rng.randrange(8)
            if pick < 2:
                s = rng.choice(words) + " "
            elif pick == 2:
                s = rng.choice(phrases)
            else:
                s = "".join(rng.choice(hanzi) for _ in range(8))
            if rng.randrange(20) == 0:
                s += "。\n"
            parts.append(s)
            size += len(s.encode())
        with open(os.path.join(folder, "生成笔记%04d.txt" % i), "w", encoding="utf-8") as f:
            f.write("".join(parts))


def gather(folders, files, generated, rng):
    """One flat folder of the course files; returns {name: reference text path or None}."""
    refs = {}
    for d in folders:
        for e in sorted(os.listdir(d)):
            src = os.path.join(d, e)
            if not os.path.isfile(src) or NOT_COURSE.search(e):
                continue
            name = e if e not in refs else os.path.basename(d) + "_" + e
            shutil.copy2(src, os.path.join(files, name))
            ref = None
            for suffix in (".pandoc.txt", ".lo.txt"):
                if os.path.exists(src + suffix):
                    ref = src + suffix
            refs[name] = ref
    if generated:
        generate(files, generated, rng)
        for e in os.listdir(files):
            refs.setdefault(e, None)
    return refs


def reference_text(files, name, ref):
    if ref:
        return open(ref, encoding="utf-8", errors="replace").read()
    if name.lower().endswith(".pdf"):
        rc, out = run(["pdftotext", "-enc", "UTF-8", os.path.join(files, name), "-"])
        return out if rc == 0 else ""
    return None


# --- The two indexes -------------------------------------------------------

def build_ours(qf, lib, files):
    os.makedirs(lib)
    db = os.path.join(lib, "qf.db")
    run([qf, "--db", db, "course", "add", "对照"])
    paths = [os.path.join(files, e) for e in sorted(os.listdir(files))]
    _, w1, c1 = timed([qf, "--db", db, "import", "对照", *paths])
    rc, w2, c2 = timed([qf, "--db", db, "index", "对照"])
    if rc != 0:
        sys.exit("qf index failed")
    return db, (w2, c2), (w1 + w2, c1 + c2)


def build_theirs(scratch, files):
    os.makedirs(scratch)
    conf = os.path.join(scratch, "conf")
    os.makedirs(conf)
    with open(os.path.join(conf, "recoll.conf"), "w") as f:
        f.write(recoll_conf(files, scratch))
    rc, w, c = timed(["recollindex", "-c", conf])
    if rc != 0:
        sys.exit("recollindex failed; see " + os.path.join(scratch, "recoll.log"))
    return conf, (w, c)


def size_of(path):
    if os.path.isfile(path):
        return sum(os.path.getsize(path + s) for s in ("", "-wal", "-shm") if os.path.exists(path + s))
    return sum(os.path.getsize(os.path.join(r, f)) for r, _, fs in os.walk(path) for f in fs)


# --- Phrases ----------------------------------------------------------------

def squash(s, han):
    """Text compared for presence: white space as one space, none at all between Han characters."""
    s = re.sub(r"\s+", " ", s.lower())
    return s.replace(" ", "") if han else s


def draw_phrases(text, rng):
    """One phrase of each kind from the text, or none where the text has no such run."""
    out = {}
    runs = HAN.findall(text)
    for n in (2, 4, 8):
        fits = [r for r in runs if len(r) >= n]
        if fits:
            r = rng.choice(fits)
            at = rng.randrange(len(r) - n + 1)
            out["zh%d" % n] = r[at:at + n]
    for n in (1, 2, 4):
        # n English words of 3+ letters, one space apart, not part of a longer token.
        pat = r"(?<![\w.'-])[A-Za-z]{3,}(?: [A-Za-z]{3,}){%d}(?![\w'-])" % (n - 1)
        found = re.findall(pat, text)
        if found:
            out["en%d" % n] = rng.choice(found)
    return out


def ours_finds(qf, db, q, limit=100000):
    _, out = run([qf, "--db", db, "search", q, "--json", "--limit", str(limit)])
    try:
        return {h["name"] for h in json.loads(out or "[]")}
    except ValueError:
        return set()


def theirs_finds(conf, q, limit=100000):
    _, out = run(["recollq", "-c", conf, "-b", "-n", str(limit), q])
    return {os.path.basename(line.strip()) for line in out.splitlines() if line.startswith("file://")}


class Quiet:
    """Recoll's filters, run in this process, write to our stderr: silence it."""
    def __enter__(self):
        sys.stderr.flush()
        self.saved = os.dup(2)
        null = os.open(os.devnull, os.O_WRONLY)
        os.dup2(null, 2)
        os.close(null)

    def __exit__(self, *exc):
        os.dup2(self.saved, 2)
        os.close(self.saved)


def recoll_text(conf, path):
    """Recoll's own text of a file, through its Python module; None when it has no document for it."""
    from recoll import recoll, rclextract
    with Quiet():
        q = recoll.connect(confdir=conf).query()
        q.execute('dir:"%s"' % os.path.dirname(path), fetchtext=True)
        for doc in q:
            if doc.url != "file://" + path:
                continue
            text = getattr(doc, "text", "") or ""
            if not text:
                try:
                    text = rclextract.Extractor(doc).textextract(doc.ipath).text
                except Exception:
                    text = ""
            return text
    return None


def why_theirs_missed(conf, files, name, term):
    text = recoll_text(conf, os.path.join(files, name))
    if text is None:
        return "not in its index"
    if not text.strip():
        return "no text from its filter"
    if squash(term, False) in squash(text, False):
        return "in its text; its query misses it (phrase/n-gram rules)"
    if squash(term, True) in squash(text, True):
        return "its text breaks it with a space or a line end"
    return "not in its extracted text"


def why_ours_missed(conf, files, name, term, ours):
    if term.lower() in ours.get(name, "").lower():
        return "in our text: our fault"
    return "not in our text" if recoll_text(conf, os.path.join(files, name)) else "neither has text"


# --- Query timing -------------------------------------------------------------

def time_queries(qf, db, conf, queries, reps):
    rows = []
    for label, q in queries:
        cmds = {
            "ours": [qf, "--db", db, "search", q, "--json", "--limit", "500"],
            "recollq -b": ["recollq", "-c", conf, "-b", "-n", "500", q],
            "recollq -A": ["recollq", "-c", conf, "-A", "-n", "500", q],
        }
        order = list(cmds)
        times = {k: [] for k in cmds}
        for i in range(reps):
            for k in (order if i % 2 == 0 else order[::-1]):
                _, w, _ = timed(cmds[k])
                times[k].append(w)
        med = {k: statistics.median(v) for k, v in times.items()}
        o, t = ours_finds(qf, db, q, 500), theirs_finds(conf, q, 500)
        rows.append((label, q, med, (len(o), len(t)), o - t, t - o))
    return rows


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--qf", required=True)
    ap.add_argument("folders", nargs="*")
    ap.add_argument("--generated", type=int, default=300)
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--reps", type=int, default=15)
    ap.add_argument("--seed", type=int, default=20240301)
    ap.add_argument("--keep", action="store_true", help="keep the scratch folder")
    a = ap.parse_args()
    qf = os.path.abspath(a.qf)
    folders = [os.path.join(REPO, "tests", "fixtures", f) for f in FIXTURES] + a.folders
    rng = random.Random(a.seed)
    scratch = tempfile.mkdtemp(prefix="qf-recoll.")
    files = os.path.join(scratch, "files")
    os.makedirs(files)
    refs = gather(folders, files, a.generated, rng)
    print("files: %d (%d generated) in %s" % (len(refs), a.generated, scratch))
    with open("/proc/loadavg") as f:
        print("load before: " + " ".join(f.read().split()[:3]))

    # Build: rounds alternate which side goes first; best of the rounds.
    ours_index, ours_all, theirs_all = [], [], []
    for r in range(a.rounds):
        for side in (("ours", "theirs") if r % 2 == 0 else ("theirs", "ours")):
            if side == "ours":
                lib = os.path.join(scratch, "ours%d" % r)
                db, idx, whole = build_ours(qf, lib, files)
                ours_index.append(idx)
                ours_all.append(whole)
            else:
                conf, t = build_theirs(os.path.join(scratch, "recoll%d" % r), files)
                theirs_all.append(t)
    xapian = os.path.join(os.path.dirname(conf), "xapiandb")

    def best(rows):
        return min(w for w, _ in rows), min(c for _, c in rows)

    bi, ba, bt = best(ours_index), best(ours_all), best(theirs_all)
    so, st = size_of(db), size_of(xapian)

    # Texts and phrases.
    _, listing = run([qf, "--db", db, "files", "对照", "--json"])
    ours_text, text_bytes = {}, 0
    for f in json.loads(listing):
        rc, out = run([qf, "extract", os.path.join(files, f["name"])])
        ours_text[f["name"]] = out if rc == 0 else ""
        text_bytes += len(out.encode()) if rc == 0 else 0
    phrases = []  # (kind, phrase, file)
    unfair = []
    for name in sorted(ours_text):
        text = ours_text[name]
        if not text.strip():
            continue
        ref = reference_text(files, name, refs.get(name))
        for kind, p in sorted(draw_phrases(text, rng).items()):
            if ref is not None and squash(p, kind.startswith("zh")) not in squash(ref, kind.startswith("zh")):
                unfair.append((kind, p, name))
                continue
            phrases.append((kind, p, name))

    kinds = ["zh2", "zh4", "zh8", "en1", "en2", "en4"]
    found = {k: [0, 0, 0] for k in kinds}
    misses = []
    for kind, p, name in phrases:
        q = '"%s"' % p
        o, t = name in ours_finds(qf, db, q), name in theirs_finds(conf, q)
        found[kind][0] += 1
        found[kind][1] += o
        found[kind][2] += t
        if not o:
            misses.append(("ours", kind, p, name, why_ours_missed(conf, files, name, p, ours_text)))
        if not t:
            misses.append(("theirs", kind, p, name, why_theirs_missed(conf, files, name, p)))

    # Query timing: 2-character words, long phrases found by both, no-hit queries.
    every = "\n".join(ours_text.values())
    two = [w for w in ("链表", "算法", "进程", "数据", "实验") if w in every][:3]
    longs = [next(p for k, p, n in phrases if k == kind) for kind in ("zh8", "en4")
             if any(k == kind for k, _, _ in phrases)]
    nohit = [w for w in ("霹雳", "zqxjkv", "数据结构与算法分析课程设计报告模板") if w.lower() not in every.lower()]
    queries = [("2-char", w) for w in two] + [("long", '"%s"' % p) for p in longs] + \
              [("no-hit", w) for w in nohit]
    timing = time_queries(qf, db, conf, queries, a.reps)
    with open("/proc/loadavg") as f:
        load_after = " ".join(f.read().split()[:3])

    print("\n== Build (best of %d rounds, alternating) ==" % a.rounds)
    print("%-28s %9s %9s %9s %9s" % ("", "wall s", "cpu s", "w o/t", "c o/t"))
    for label, (w, c) in (("qf index", bi), ("qf import+index", ba), ("recollindex", bt)):
        print("%-28s %9.3f %9.3f %9.2f %9.2f" % (label, w, c, w / bt[0], c / bt[1]))
    print("\n== Index size ==")
    print("text indexed by us: %.2f MB" % (text_bytes / 1e6))
    print("ours (database) %.2f MB, theirs (xapiandb) %.2f MB, ours/theirs %.2f" % (so / 1e6, st / 1e6, so / st))
    print("\n== Phrase recall (%d phrases kept, %d dropped as absent from the reference text) ==" % (
        len(phrases), len(unfair)))
    print("%-6s %6s %6s %6s" % ("kind", "total", "ours", "theirs"))
    tot = [0, 0, 0]
    for k in kinds:
        print("%-6s %6d %6d %6d" % (k, *found[k]))
        tot = [x + y for x, y in zip(tot, found[k])]
    print("%-6s %6d %6d %6d" % ("all", *tot))
    print("\n== Query time, whole process, median of %d alternating runs (ms) ==" % a.reps)
    print("%-7s %-24s %7s %9s %9s %8s %8s %11s" % ("kind", "query", "ours", "rq -b", "rq -A", "o/(-b)",
                                                  "o/(-A)", "hits o/t"))
    for label, q, med, hits, _, _ in timing:
        o, b, ab = med["ours"], med["recollq -b"], med["recollq -A"]
        print("%-7s %-24s %7.1f %9.1f %9.1f %8.2f %8.2f %5d/%-5d" % (
            label, q[:24], o * 1e3, b * 1e3, ab * 1e3, o / b, o / ab, *hits))
    print("load after: " + load_after)
    print("\n== Timed queries: files one side finds and the other does not ==")
    for label, q, med, hits, only_o, only_t in timing:
        for name in sorted(only_o):
            why = why_theirs_missed(conf, files, name, q.strip('"'))
            print("only ours   %-10s %-28s theirs: %s" % (q, name, why))
        for name in sorted(only_t):
            why = why_ours_missed(conf, files, name, q.strip('"'), ours_text)
            print("only theirs %-10s %-28s ours: %s" % (q, name, why))
    print("\n== Phrases dropped: in our text, not in the reference text ==")
    for kind, p, name in unfair:
        print("%-4s %-30s %s" % (kind, json.dumps(p, ensure_ascii=False), name))
    print("\n== Phrase misses ==")
    for side, kind, p, name, why in misses:
        print("%-6s %-4s %-30s %-28s %s" % (side, kind, json.dumps(p, ensure_ascii=False)[:30], name, why))
    if not a.keep:
        shutil.rmtree(scratch, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
