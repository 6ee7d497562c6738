#!/usr/bin/env python3
"""Crash and full-disk runs of the real qf program against one library.

kill:  qf import / scan / index / tt import are killed with SIGKILL at random
       moments; after each kill the database must pass PRAGMA integrity_check
       and the full-text integrity check and hold no record without its course
       or file; after a killed import the next start of qf records every file
       it copied; a rescan then makes records and folder agree again. Two qf
       processes writing at once must both succeed.
disk:  the library on a small tmpfs (root only, else skipped) is filled during
       import, index and archive: each fails with a reason, no record points
       at a missing or cut-short file, and no partial archive is left; once
       there is room again a scan records every file that was copied.
Usage: reliability.py --qf EXE --fixtures DIR [--kills N] [--seed S] {kill,disk}
"""
import argparse
import errno
import os
import random
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time


class Failure(Exception):
    pass


def check(cond, what):
    if not cond:
        raise Failure(what)


class Library:
    """One database, one course and the source folder it imports from."""

    def __init__(self, qf, work):
        self.qf = qf
        self.work = work
        self.db = os.path.join(work, "q.db")
        self.courses = os.path.join(work, "courses")

    def cmd(self, *args):
        return [self.qf, "--db", self.db] + [str(a) for a in args]

    def run(self, *args, ok=True):
        p = subprocess.run(self.cmd(*args), stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600)
        if ok:
            check(p.returncode == 0, "qf %s failed (%d): %s" % (" ".join(map(str, args)), p.returncode,
                                                               p.stderr.decode("utf-8", "replace")))
        return p

    def add_course(self, name):
        out = self.run("course", "add", name, "--root", self.courses).stdout.decode("utf-8")
        cid, folder = out.rstrip("\n").split("\t")
        return int(cid), folder

    def rows(self, sql):
        con = sqlite3.connect(self.db, timeout=10)
        try:
            return con.execute(sql).fetchall()
        finally:
            con.close()

    def verify(self, folder, unrecorded_ok=0):
        """The database is whole and agrees with the course folder."""
        con = sqlite3.connect(self.db, timeout=10)
        try:
            check(con.execute("PRAGMA integrity_check").fetchall() == [("ok",)], "integrity_check failed")
            try:
                con.execute("INSERT INTO fts(fts) VALUES('integrity-check')")
            except sqlite3.DatabaseError as e:
                raise Failure("full-text integrity check: %s" % e)
            try:  # also against docs, where this SQLite can (3.44 on)
                con.execute("INSERT INTO fts(fts, rank) VALUES('integrity-check', 1)")
            except sqlite3.OperationalError as e:
                if "logic error" not in str(e):
                    raise Failure("full-text check against docs: %s" % e)
            except sqlite3.DatabaseError as e:
                raise Failure("full-text check against docs: %s" % e)
            sizes = con.execute("SELECT (SELECT COUNT(*) FROM docs), (SELECT COUNT(*) FROM fts_docsize)").fetchone()
            check(sizes[0] == sizes[1], "documents and full-text entries differ: %r" % (sizes,))
            orphans = con.execute(
                "SELECT (SELECT COUNT(*) FROM files WHERE course_id NOT IN (SELECT id FROM courses)),"
                " (SELECT COUNT(*) FROM docs WHERE file_id NOT IN (SELECT id FROM files)),"
                " (SELECT COUNT(*) FROM files WHERE indexed=1 AND id NOT IN (SELECT file_id FROM docs))"
            ).fetchone()
            check(orphans == (0, 0, 0), "orphan records (files, docs, indexed without text): %r" % (orphans,))
            recorded = {r[0].replace("\\", "/") for r in con.execute("SELECT rel_path FROM files")}
        finally:
            con.close()
        on_disk = set()
        for base, _, names in os.walk(folder):
            for n in names:
                on_disk.add(os.path.relpath(os.path.join(base, n), folder))
        gone = recorded - on_disk
        unrecorded = on_disk - recorded
        check(not gone, "records without their file: %r" % sorted(gone)[:5])
        check(len(unrecorded) <= unrecorded_ok,
              "files missing from the records: %r" % [(n, os.path.getsize(os.path.join(folder, n)))
                                                      for n in sorted(unrecorded)[:5]])
        return len(recorded)


def make_sources(root, fixtures, count, rng):
    """Text files of mixed sizes with words of their own, and documents to index."""
    os.makedirs(root, exist_ok=True)
    for i in range(count):
        words = " ".join("词%d_%d" % (i, k) for k in range(20))
        size = rng.choice([1, 4, 64, 512]) * 1024
        with open(os.path.join(root, "笔记%03d.txt" % i), "w", encoding="utf-8") as f:
            f.write((words + "\n") * max(1, size // (len(words) * 3)))
    for name in sorted(os.listdir(fixtures)):
        if name.endswith((".docx", ".pdf")):
            for k in range(max(1, count // 20)):
                base, ext = os.path.splitext(name)
                shutil.copy(os.path.join(fixtures, name), os.path.join(root, "%s-%d%s" % (base, k, ext)))


def fill_disk(path, leave):
    """Fills the disk holding `path` with one file, then frees `leave` bytes of it.

    Unbuffered writes, so the disk running full is met inside the loop and never
    by a flush on close; a short write is the disk filling, as ENOSPC is."""
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    try:
        block = b"\0" * 65536
        while True:
            try:
                if os.write(fd, block) < len(block):
                    break
            except OSError as e:
                if e.errno not in (errno.ENOSPC, errno.EFBIG):
                    raise
                break
    finally:
        os.close(fd)
    os.truncate(path, max(0, os.path.getsize(path) - leave))


def kill_at_random(lib, args, horizon, rng):
    """Starts qf, kills it after a random part of `horizon` seconds; True when it was still running."""
    p = subprocess.Popen(lib.cmd(*args), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(rng.uniform(0, horizon))
    running = p.poll() is None
    if running:
        p.kill()
    p.wait()
    return running


def count_files(folder):
    return sum(len(names) for _, _, names in os.walk(folder))


def timed(lib, *args):
    t = time.monotonic()
    lib.run(*args)
    return time.monotonic() - t


def run_kill(qf, fixtures, kills, rng):
    work = tempfile.mkdtemp(prefix="qf-kill-")
    try:
        lib = Library(qf, work)
        src = os.path.join(work, "src")
        make_sources(src, os.path.join(fixtures, "cli"), 40 if kills <= 12 else 120, rng)
        cid, folder = lib.add_course("可靠性")
        batches = sorted(os.listdir(src))
        tts = [os.path.join(fixtures, "cli", n) for n in ("timetable.xls", "timetable.xlsx")]

        # How long each operation takes when left alone sets the window for the kills.
        t_import = timed(lib, "import", cid, src)
        t_index = timed(lib, "index", cid)
        t_scan = timed(lib, "scan", cid)
        t_tt = timed(lib, "tt", "import", tts[0])
        entries = {lib.rows("SELECT COUNT(*) FROM tt_entries")[0][0]}
        lib.run("tt", "import", tts[1])
        entries.add(lib.rows("SELECT COUNT(*) FROM tt_entries")[0][0])
        lib.verify(folder)

        landed = {"import": 0, "scan": 0, "index": 0, "tt import": 0}
        finished = dict(landed)
        per_import = min(len(batches), 12)
        for n in range(kills):
            op = list(landed)[n % 4]
            if op == "import":
                chunk = rng.sample(batches, per_import)
                stage = os.path.join(work, "stage%d" % n)
                os.makedirs(stage)
                for name in chunk:
                    os.link(os.path.join(src, name), os.path.join(stage, name))
                hit = kill_at_random(lib, ("import", cid, stage), t_import * len(chunk) / len(batches), rng)
            elif op == "scan":
                # Something for the scan to do: files it has not seen yet.
                for name in rng.sample(batches, 5):
                    shutil.copy(os.path.join(src, name), os.path.join(folder, "扫描%d-%s" % (n, name)))
                hit = kill_at_random(lib, ("scan", cid), t_scan * 3 + 0.05, rng)
            elif op == "index":
                lib.run("scan", cid)
                con = sqlite3.connect(lib.db, timeout=10)
                con.execute("UPDATE files SET indexed=0")
                con.commit()
                con.close()
                hit = kill_at_random(lib, ("index", cid), t_index, rng)
            else:
                hit = kill_at_random(lib, ("tt", "import", tts[n % 2]), t_tt, rng)
            landed[op] += hit
            finished[op] += not hit
            # An import writes its records in groups, so a kill leaves copies without
            # records; the next start of qf, whatever its command, records them.
            # The files put there for the scan may miss theirs until the rescan.
            if op == "import":
                lib.run("course", "list")
            lib.verify(folder, {"scan": 5}.get(op, 0))
            count = lib.rows("SELECT COUNT(*) FROM tt_entries")[0][0]
            check(count in entries, "timetable entries after a kill: %d, expected one of %r" % (count, entries))
            lib.run("scan", cid)
            lib.verify(folder)

        # A kill once an import has begun to copy, before its first record group is
        # written: the next start of qf records the copies.
        stage = os.path.join(work, "copying")
        os.makedirs(stage)
        for i in range(400):
            with open(os.path.join(stage, "小%03d.txt" % i), "w", encoding="utf-8") as f:
                f.write("%d\n" % i)
        before = count_files(folder)
        p = subprocess.Popen(lib.cmd("import", cid, stage), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 60
        while p.poll() is None and count_files(folder) == before and time.monotonic() < deadline:
            time.sleep(0.001)
        copying = p.poll() is None
        p.kill()
        p.wait()
        check(copying, "the import of 400 files ended before a copy was seen")
        lib.run("course", "list")
        lib.verify(folder)

        # Two writers at once: the one that waits for the lock still gets its work done.
        stage = os.path.join(work, "both")
        os.makedirs(stage)
        for name in batches[:10]:
            os.link(os.path.join(src, name), os.path.join(stage, name))
        a = subprocess.Popen(lib.cmd("import", cid, stage), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        b = subprocess.Popen(lib.cmd("index", cid), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        for p, what in ((a, "import"), (b, "index")):
            err = p.communicate(timeout=600)[1].decode("utf-8", "replace")
            check(p.returncode == 0, "concurrent %s failed: %s" % (what, err))
        lib.verify(folder)

        total = sum(landed.values())
        print("kills: %d of %d runs killed while running (%s); %d finished first" % (
            total, kills, ", ".join("%s %d" % kv for kv in landed.items()), sum(finished.values())))
        print("records at the end: %d; timings alone: import %.2fs, index %.2fs, scan %.2fs, tt %.2fs" % (
            lib.verify(folder), t_import, t_index, t_scan, t_tt))
    finally:
        shutil.rmtree(work, ignore_errors=True)


def run_disk(qf, fixtures, rng):
    if os.geteuid() != 0:
        print("disk: skipped (needs root to mount a tmpfs)")
        return
    work = tempfile.mkdtemp(prefix="qf-disk-")
    mnt = os.path.join(work, "small")
    os.makedirs(mnt)
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=4m", "tmpfs", mnt]).returncode != 0:
        print("disk: skipped (no tmpfs mount here)")
        shutil.rmtree(work, ignore_errors=True)
        return
    try:
        lib = Library(qf, mnt)
        src = os.path.join(work, "src")
        make_sources(src, os.path.join(fixtures, "cli"), 40, rng)
        big = os.path.join(src, "录像.bin")
        with open(big, "wb") as f:
            f.write(os.urandom(3 << 20))
        cid, folder = lib.add_course("满盘")

        p = lib.run("import", cid, src, ok=False)
        check(p.returncode == 1, "import on a full disk: exit %d" % p.returncode)
        print("disk/import: %s" % " | ".join(p.stderr.decode("utf-8", "replace").strip().splitlines()[-2:]))
        # A copy whose record could not be written stays for a later scan.
        lib.verify(folder, unrecorded_ok=len(os.listdir(src)))
        for rel, size in lib.rows("SELECT rel_path, size FROM files"):
            path = os.path.join(folder, rel.replace("\\", "/"))
            check(os.path.getsize(path) == size, "recorded file cut short: %s" % rel)

        # Fill what is left but for a little room to open the database in, then
        # index and archive; what they leave is checked once there is room again.
        # The archive's folder is made first: after the fill the program may use
        # the room left, and the test's own steps must not meet a full disk.
        out = os.path.join(mnt, "out")
        os.makedirs(out, exist_ok=True)
        filler = os.path.join(mnt, "filler")
        fill_disk(filler, leave=256 << 10)
        p = lib.run("index", cid, ok=False)
        print("disk/index: exit %d, %s" % (p.returncode, " | ".join(
            p.stderr.decode("utf-8", "replace").strip().splitlines()[-2:]) or "(no message)"))

        p = lib.run("archive", cid, "--out", out, ok=False)
        check(p.returncode == 1, "archive on a full disk: exit %d" % p.returncode)
        print("disk/archive: %s" % " | ".join(p.stderr.decode("utf-8", "replace").strip().splitlines()[-2:]))
        left = [n for n in os.listdir(out) if n.endswith(".zip")]
        check(not left, "partial archive left behind: %r" % left)

        # The user makes room: the filler goes and the disk grows, since the
        # copies that did land may alone fill the small one.
        os.remove(filler)
        check(subprocess.run(["mount", "-o", "remount,size=64m", mnt]).returncode == 0,
              "could not grow the small disk")
        lib.verify(folder, unrecorded_ok=len(os.listdir(src)))
        p = lib.run("scan", cid)
        print("disk/rescan: %s" % " | ".join((p.stdout + p.stderr).decode("utf-8", "replace").strip().splitlines()[-2:]))
        lib.run("index", cid)
        lib.verify(folder)
    finally:
        subprocess.run(["umount", mnt])
        shutil.rmtree(work, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--qf", required=True)
    ap.add_argument("--fixtures", required=True)
    ap.add_argument("--kills", type=int, default=8)
    ap.add_argument("--seed", type=int, default=None)
    ap.add_argument("part", choices=["kill", "disk"])
    a = ap.parse_args()
    seed = a.seed if a.seed is not None else random.randrange(1 << 30)
    print("seed %d" % seed)
    rng = random.Random(seed)
    try:
        if a.part == "kill":
            run_kill(os.path.abspath(a.qf), a.fixtures, a.kills, rng)
        else:
            run_disk(os.path.abspath(a.qf), a.fixtures, rng)
    except Failure as e:
        print("FAILED (%s, seed %d): %s" % (a.part, seed, e))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
