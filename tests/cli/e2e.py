#!/usr/bin/env python3
"""End-to-end runs of the real qf program on real files, folders and databases.

Each case runs qf (natively, or the Windows build through the Wine runner) in
a fresh temporary folder with its own database, checks what it prints, its
exit code and what it leaves on disk, and checks archives with unzip -t and
sha256sum -c. Usage: e2e.py --qf EXE [--emulator RUNNER] --fixtures DIR CASE
"""
import argparse
import hashlib
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

CATEGORIES = ["课件", "作业", "草稿", "参考文献", "归档", "未分类"]
DOCX = "Lecture 3 傅里叶变换.docx"
COMMANDS = [["course"], ["course", "add"], ["course", "list"], ["course", "edit"],
            ["course", "rm"], ["import"], ["scan"], ["index"], ["files"], ["search"],
            ["extract"], ["sheet"], ["archive"], ["export"], ["dupes"], ["hw"], ["remind"],
            ["tt"], ["tt", "import"], ["tt", "parse"], ["tt", "show"], ["tt", "sync"],
            ["settings"], ["stats"]]


class Failure(Exception):
    pass


def check(cond, what, *details):
    if not cond:
        raise Failure(what + "".join("\n--- " + str(d) for d in details))


class Result:
    def __init__(self, args, proc):
        self.args = args
        self.rc = proc.returncode
        self.out = proc.stdout.decode("utf-8")
        self.err = proc.stderr.decode("utf-8", errors="replace")

    def __str__(self):
        return "qf %s -> %d\nstdout:\n%s\nstderr:\n%s" % (
            " ".join(self.args), self.rc, self.out, self.err)


class Qf:
    """The program under test, its database and its working folder."""

    def __init__(self, exe, emulator, work):
        self.exe = exe
        self.emulator = emulator
        self.work = work
        self.db = os.path.join(work, "qf.db")

    def arg(self, path):
        """A host path as the program takes it (a Z: path under Wine)."""
        path = os.path.abspath(path)
        return "Z:" + path.replace("/", "\\") if self.emulator else path

    def host(self, printed):
        """A path the program printed, as a host path."""
        printed = printed.strip()
        if re.match(r"^[A-Za-z]:\\", printed):
            return printed[2:].replace("\\", "/")
        return printed.replace("\\", "/")

    def run(self, *args, db=True):
        args = list(args)
        full = ([self.emulator] if self.emulator else []) + [self.exe]
        if db:
            full += ["--db", self.arg(self.db)]
        proc = subprocess.run(full + args, cwd=self.work, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=120)
        return Result(args, proc)

    def start(self, *args):
        full = ([self.emulator] if self.emulator else []) + [self.exe, "--db", self.arg(self.db)]
        return subprocess.Popen(full + list(args), cwd=self.work, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)

    def ok(self, *args, db=True):
        r = self.run(*args, db=db)
        check(r.rc == 0, "expected success", r)
        return r

    def fails(self, code, *args, db=True):
        r = self.run(*args, db=db)
        check(r.rc == code, "expected exit code %d" % code, r)
        return r

    def json(self, *args):
        return json.loads(self.ok(*args).out)

    def add_course(self, name, *options):
        r = self.ok("course", "add", name, *options)
        cid, folder = r.out.rstrip("\n").split("\t")
        return int(cid), self.host(folder)


def sha256_of(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def tree(root):
    out = []
    for base, _, files in os.walk(root):
        out += [os.path.relpath(os.path.join(base, f), root) for f in files]
    return sorted(out)


def case_library(qf, fx):
    """course add -> import -> scan -> index -> search -> archive, checked from outside."""
    courses = os.path.join(qf.work, "courses")
    cid, folder = qf.add_course("数据结构", "--root", qf.arg(courses), "--teacher", "周老师",
                                "--hw", "2")
    check(folder == os.path.join(courses, "数据结构"), "course folder", folder)
    check(sorted(os.listdir(folder)) == sorted(CATEGORIES), "category folders", os.listdir(folder))
    listed = qf.json("course", "list", "--json")
    check([(c["id"], c["name"], c["teacher"], c["hw_count"]) for c in listed] ==
          [(cid, "数据结构", "周老师", 2)], "course list", listed)

    r = qf.ok("import", "数据结构", qf.arg(os.path.join(fx, DOCX)),
              qf.arg(os.path.join(fx, "syllabus.pdf")), qf.arg(os.path.join(fx, "notes.txt")))
    check(r.out.startswith("导入完成：成功 3，失败 0"), "import summary", r)
    files = qf.json("files", str(cid), "--json")
    check(sorted(f["name"] for f in files) == sorted([DOCX, "syllabus.pdf", "notes.txt"]),
          "imported files", files)
    for f in files:
        on_disk = os.path.join(folder, f["rel_path"].replace("\\", "/"))
        check(os.path.isfile(on_disk), "file copied into the course", f)
        check(f["sha256"] == sha256_of(on_disk), "recorded digest", f)
        check(f["indexed"] == 0, "not yet indexed", f)
    check(tree(folder) == sorted(f["rel_path"].replace("\\", "/") for f in files),
          "course folder holds exactly the imported files", tree(folder))

    r = qf.ok("scan", "数据结构")
    check("扫描完成：新增 0，更新 0，移除 0，无变化 3" in r.out, "scan of an unchanged folder", r)
    with open(os.path.join(folder, "草稿", "heap sort draft.txt"), "w", encoding="utf-8") as f:
        f.write("draft: binary heap sift-down\n")
    r = qf.ok("scan", str(cid))
    check("扫描完成：新增 1，更新 0，移除 0，无变化 3" in r.out, "scan finds the new file", r)

    r = qf.ok("index", "数据结构")
    check(r.out.split() == ["indexed", "4", "4"], "index count", r)
    files = qf.json("files", "数据结构", "--json")
    check(all(f["indexed"] == 1 for f in files), "every file indexed", files)
    check(qf.ok("index", "数据结构").out.split() == ["indexed", "0", "0"], "nothing left", files)

    hits = qf.json("search", "傅里叶变换", "--json")
    check([h["name"] for h in hits] == [DOCX] and hits[0]["body_hit"], "search in docx", hits)
    check(hits[0]["course_name"] == "数据结构" and "傅里叶" in hits[0]["snippet"], "hit", hits)
    hits = qf.json("search", "heap", "--json")
    check(sorted(h["name"] for h in hits) == ["heap sort draft.txt", "notes.txt", "syllabus.pdf"],
          "search heap", hits)
    check(hits[0]["name"] == "heap sort draft.txt", "a hit in the name ranks first", hits)
    hits = qf.json("search", "heap", "--ext", "PDF", "--course", "数据结构", "--json")
    check([h["name"] for h in hits] == ["syllabus.pdf"], "search by extension", hits)
    # A query that begins with an exclusion is a query, not an unknown option.
    hits = qf.json("search", "-draft heap", "--json")
    check(sorted(h["name"] for h in hits) == ["notes.txt", "syllabus.pdf"], "leading exclusion", hits)
    r = qf.ok("search", "快速排序")
    check(r.out.startswith("notes.txt\t数据结构\t"), "text search output", r)

    out = os.path.join(qf.work, "out")
    r = qf.ok("archive", "数据结构", "--out", qf.arg(out))
    lines = r.out.splitlines()
    check(len(lines) == 3, "archive prints path, count, digest", r)
    zip_path = qf.host(lines[0])
    check(os.path.dirname(zip_path) == out and os.path.isfile(zip_path), "archive file", r)
    check(lines[1] == "4", "archive file count", r)
    check(lines[2] == sha256_of(zip_path), "archive digest", r)
    side = sorted(os.listdir(out))
    check(len(side) == 5 and sum(n.endswith((".md", ".csv", ".html", ".txt")) for n in side) == 4,
          "side files beside the archive", side)
    subprocess.run(["unzip", "-tq", zip_path], check=True, stdout=subprocess.DEVNULL)
    unpacked = os.path.join(qf.work, "unpacked")
    subprocess.run(["unzip", "-q", zip_path, "-d", unpacked], check=True)
    sums = subprocess.run(["sha256sum", "-c", os.path.join("数据结构", "SHA256校验.txt")],
                          cwd=unpacked, stdout=subprocess.PIPE, check=True).stdout.decode()
    check(sums.count(": OK") == 4, "every file passes sha256sum -c", sums)
    check(sorted(tree(os.path.join(unpacked, "数据结构"))) ==
          sorted(tree(folder) + ["材料清单.md", "材料清单.csv", "材料清单.html", "SHA256校验.txt"]),
          "archive holds the course and its manifests", tree(unpacked))

    r = qf.ok("export", "数据结构", "--out", qf.arg(os.path.join(qf.work, "manifests")))
    paths = [qf.host(p) for p in r.out.splitlines()]
    check([os.path.splitext(p)[1] for p in paths] == [".md", ".csv", ".html"] and
          all(os.path.isfile(p) for p in paths), "exported manifests", r)

    stats = dict(line.split("\t")[:2] for line in qf.ok("stats").out.splitlines())
    check(stats["courses"] == "1" and stats["files"] == "4" and stats["indexed"] == "4",
          "stats", stats)


def case_timetable(qf, fx):
    """tt import -> show -> sync, with a course the library already has."""
    courses = os.path.join(qf.work, "courses")
    qf.ok("settings", "root_dir", qf.arg(courses))
    qf.add_course("数据结构")

    parsed = qf.json("tt", "parse", qf.arg(os.path.join(fx, "timetable.xlsx")), "--json")
    check(parsed["info"]["class_name"] == "软件2301" and len(parsed["entries"]) == 3,
          "parse result", parsed)
    check(qf.json("tt", "show", "--json", "--week", "1")["entries"] == [], "parse stores nothing")

    r = qf.ok("tt", "import", qf.arg(os.path.join(fx, "timetable.xls")))
    check(r.out.startswith("导入完成：共 3 条课程记录\n学期：2025-2026-1　班级：软件2301"),
          "import report", r)
    check("课表里有 3 门课：" in r.out and "2 门还没有：" in r.out, "course check", r)
    # A second import replaces the timetable rather than adding to it.
    qf.ok("tt", "import", qf.arg(os.path.join(fx, "timetable.xlsx")))

    week1 = qf.json("tt", "show", "--json", "--week", "1")
    check(week1["week"] == 1 and sorted(e["name"] for e in week1["entries"]) ==
          ["数据结构", "高等数学A"], "week 1", week1)
    week10 = qf.json("tt", "show", "--json", "--week", "10")
    check(sorted(e["name"] for e in week10["entries"]) == ["数据结构", "线性代数"], "week 10", week10)
    r = qf.ok("tt", "show", "--week", "10")
    check(r.out.splitlines()[0] == "week\t10" and "星期二\t第二大节（10:00-11:40）\t线性代数" in r.out,
          "week text", r)

    r = qf.ok("tt", "sync")
    check(r.out.startswith("已创建 2 门课程。"), "sync", r)
    names = sorted(c["name"] for c in qf.json("course", "list", "--json"))
    check(names == sorted(["数据结构", "线性代数", "高等数学A"]), "courses after sync", names)
    for name in ["线性代数", "高等数学A"]:
        check(sorted(os.listdir(os.path.join(courses, name))) == sorted(CATEGORIES),
              "folders of a course made from the timetable", name)
    r = qf.ok("tt", "sync")
    check(r.out.startswith("课表里的课在「课程资料」里都有了"), "second sync", r)
    check(len(qf.json("course", "list", "--json")) == 3, "second sync creates nothing")


def case_bad_input(qf, fx):
    """A missing course, a non-document, a non-timetable: a clear message, the
    right exit code, and nothing changed."""
    cid, folder = qf.add_course("高等数学", "--root", qf.arg(os.path.join(qf.work, "c")))
    before = qf.ok("course", "list", "--json").out
    notes = qf.arg(os.path.join(fx, "notes.txt"))
    for args in [["import", "线性代数", notes], ["scan", "99"], ["index", "线性代数"],
                 ["files", "高等"], ["hw", "线性代数", "1", "报告"], ["archive", "线性代数"],
                 ["export", "99"], ["course", "edit", "线性代数", "--teacher", "x"],
                 ["course", "rm", "线性代数"], ["search", "x", "--course", "nope"]]:
        r = qf.fails(1, *args)
        check("no course with the id or name" in r.err and r.out == "", "missing course", r)
    check(qf.ok("course", "list", "--json").out == before, "courses unchanged")
    check(tree(folder) == [], "nothing imported")

    r = qf.fails(1, "archive", "高等数学", "--out", qf.arg(os.path.join(qf.work, "out")))
    check("该课程没有任何文件，请先导入或扫描资料。" in r.err, "archive without files", r)
    check(not os.path.exists(os.path.join(qf.work, "out")) or
          os.listdir(os.path.join(qf.work, "out")) == [], "no archive left", r)
    r = qf.fails(1, "export", "高等数学", "--out", qf.arg(os.path.join(qf.work, "out")))
    check("该课程暂无文件，无法生成清单。" in r.err, "export without files", r)

    broken = os.path.join(qf.work, "broken.docx")
    with open(broken, "wb") as f:
        f.write(b"this is no zip")
    r = qf.fails(1, "extract", qf.arg(broken), db=False)
    check(r.out == "" and "不是有效的 OOXML 文档" in r.err, "broken docx", r)
    unusable = Qf(qf.exe, qf.emulator, qf.work)
    unusable.db = os.path.join(broken, "qf.db")
    r = unusable.fails(1, "stats")
    check(r.out == "" and "无法打开数据库" in r.err, "a database that cannot be opened", r)
    clip = os.path.join(qf.work, "clip.mp4")
    with open(clip, "wb") as f:
        f.write(b"\x00\x00\x00\x18ftyp")
    r = qf.fails(1, "extract", qf.arg(clip), db=False)
    check("暂不支持的格式：mp4" in r.err, "unsupported format", r)
    # A broken picture goes to the recogniser, which reads nothing in it.
    photo = os.path.join(qf.work, "photo.jpg")
    with open(photo, "wb") as f:
        f.write(b"\xff\xd8\xff\xe0")
    r = qf.fails(1, "extract", qf.arg(photo), db=False)
    check(r.out == "" and r.err.strip() != "" and "暂不支持" not in r.err, "broken picture", r)
    r = qf.fails(1, "settings", "ocr", "maybe")
    check("ocr 只能设为 1" in r.err, "ocr setting refused", r)
    r = qf.ok("settings", "ocr", "0")
    check(qf.ok("settings", "ocr").out.strip() == "0", "ocr setting stored", r)
    qf.ok("settings", "ocr", "1")
    r = qf.ok("extract", qf.arg(os.path.join(fx, DOCX)), db=False)
    check("傅里叶变换把时域信号分解为频域分量" in r.out, "docx text", r)

    qf.ok("tt", "import", qf.arg(os.path.join(fx, "timetable.xlsx")))
    stored = qf.ok("tt", "show", "--json", "--week", "1").out
    r = qf.fails(1, "tt", "import", qf.arg(os.path.join(fx, "grades.xlsx")))
    check("无法识别为课表" in r.err and r.out == "", "not a timetable", r)
    r = qf.fails(1, "tt", "import", qf.arg(os.path.join(fx, "notes.txt")))
    check(r.err.startswith("无法读取课表文件："), "not a workbook", r)
    r = qf.fails(1, "tt", "parse", qf.arg(os.path.join(fx, "grades.xlsx")), "--json")
    check(r.out == "", "parse of a non-timetable prints no JSON", r)
    check(qf.ok("tt", "show", "--json", "--week", "1").out == stored, "timetable unchanged")
    r = qf.fails(1, "sheet", qf.arg(os.path.join(fx, "notes.txt")), db=False)
    check(r.out == "" and r.err.strip() != "", "sheet of a text file", r)

    r = qf.fails(1, "settings", "tt_start", "next monday")
    check("开学日期看不懂：「next monday」" in r.err, "unreadable start date", r)
    check(qf.ok("settings", "tt_start").out == "\n", "start date unchanged")
    r = qf.fails(1, "course", "add", "  ")
    check("课程名称不能为空。" in r.err, "empty course name", r)
    check(qf.ok("course", "list", "--json").out == before, "courses unchanged at the end")


def case_courses(qf, fx):
    """Course fields, folders, settings, assignments, reminders and duplicates."""
    root = os.path.join(qf.work, "root")
    qf.ok("settings", "root_dir", qf.arg(root))
    check(qf.host(qf.ok("settings", "root_dir").out) == root, "root_dir stored")
    a, folder_a = qf.add_course("数据结构", "--term", "2026-春")
    b, folder_b = qf.add_course("数据结构")
    check(folder_a == os.path.join(root, "数据结构") and folder_b == folder_a + "(2)",
          "second folder of the same name", folder_b)
    listed = {c["id"]: c for c in qf.json("course", "list", "--json")}
    check(listed[b]["term"] == "2026-春", "a new course starts with the last term", listed)
    r = qf.fails(1, "scan", "数据结构")
    check("2 courses are named" in r.err, "ambiguous name", r)

    r = qf.ok("course", "edit", str(b), "--name", "算法", "--hw", "3", "--end", "2099-01-15",
              "--status", "已结课")
    check(r.out.strip() == "已更新课程信息：算法", "edit log", r)
    c = qf.json("course", "list", "--json")[1]
    check((c["name"], c["hw_count"], c["end_date"], c["status"], c["term"]) ==
          ("算法", 3, "2099-01-15", "已结课", "2026-春"), "edited course", c)
    r = qf.fails(2, "course", "edit", "算法", "--status", "暂停")
    check("暂停" in r.err, "status outside the choices", r)

    r = qf.ok("hw", "算法", "1", "实验报告", "2000-01-01")
    check(r.out.strip() == "已保存作业记录：第 1 次 · 实验报告", "saving an assignment", r)
    r = qf.ok("hw", "算法")
    check("[1] 第 1 次 ｜ 实验报告 ｜ 截止 2000-01-01 ｜ 状态：未开始" in r.out, "assignment list", r)
    r = qf.ok("remind")
    check("· 算法 ｜ 实验报告 ｜ 截止 2000-01-01 ｜ 已逾期" in r.out, "overdue reminder", r)
    check("· 算法：第 1 次作业、第 2 次作业、第 3 次作业 未找到" in r.out, "missing numbers", r)

    notes = qf.arg(os.path.join(fx, "notes.txt"))
    with open(os.path.join(fx, "notes.txt"), "rb") as f, \
            open(os.path.join(qf.work, "notes.txt"), "wb") as g:
        g.write(f.read())
    # Paths relative to the working folder, with "." and "..".
    qf.ok("import", "数据结构", "./sub/../notes.txt")
    check(os.path.isfile(os.path.join(folder_a, "课件", "notes.txt")), "relative import")
    qf.ok("settings", "out_dir", "out/./x/..")
    check(qf.host(qf.ok("settings", "out_dir").out) == os.path.join(qf.work, "out"),
          "a relative folder is stored absolute", qf.ok("settings").out)
    r = qf.ok("dupes")
    check(r.out.startswith("未发现内容完全重复的文件。"), "no duplicates yet", r)
    qf.ok("import", "算法", notes)
    r = qf.ok("dupes")
    check(r.out.startswith("共发现 1 组重复文件") and r.out.count("· notes.txt") == 2, "dupes", r)
    check(qf.ok("dupes", "算法").out.startswith("未发现"), "dupes within one course", r)

    qf.ok("course", "rm", "算法")
    check(os.path.isfile(os.path.join(folder_b, "课件", "notes.txt")), "folder stays after rm")
    check([c["name"] for c in qf.json("course", "list", "--json")] == ["数据结构"], "rm")
    check(qf.json("search", "heap", "--json") == [], "no hits of a removed course")


def case_stop(qf, fx):
    """Ctrl+C stops an import between two files, as the stop pill does: the
    files copied so far stay and are recorded, the rest is not touched."""
    src = os.path.join(qf.work, "src")
    os.makedirs(src)
    total = 4000
    for i in range(total):
        with open(os.path.join(src, "note%04d.txt" % i), "w") as f:
            f.write("note %d\n" % i)
    cid, folder = qf.add_course("大量文件", "--root", qf.arg(os.path.join(qf.work, "c")))
    proc = qf.start("import", str(cid), qf.arg(src))
    deadline = time.time() + 60
    while len(tree(folder)) < 20 and proc.poll() is None and time.time() < deadline:
        time.sleep(0.05)
    proc.send_signal(signal.SIGINT)
    out, err = proc.communicate(timeout=120)
    out, err = out.decode("utf-8"), err.decode("utf-8", errors="replace")
    check(proc.returncode == 1 and out == "", "stopped import fails", out, err)
    check("[停止] 导入已中止" in err, "stop line", err)
    m = re.search(r"导入完成：成功 (\d+)，失败 0", err)
    check(m is not None, "summary after the stop", err)
    done = int(m.group(1))
    check(0 < done < total and len(tree(folder)) == done, "files copied before the stop", done)
    stats = dict(line.split("\t")[:2] for line in qf.ok("stats").out.splitlines())
    check(stats["files"] == str(done), "every copied file recorded", stats)

    # Ctrl+C while one slow document is being read: the reader stops at once,
    # the database stays whole and the document stays unindexed.
    slow_src = os.path.join(qf.work, "slow")
    os.makedirs(slow_src)
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
    import crafted
    with open(os.path.join(slow_src, "slow.pdf"), "wb") as f:
        f.write(crafted.one_page(b"BT /F1 10 Tf 12 TL " + b"(abcdefgh) Tj T* " * 4000000 + b"ET"))
    slow_id, _ = qf.add_course("慢文件", "--root", qf.arg(os.path.join(qf.work, "s")))
    qf.ok("import", str(slow_id), qf.arg(slow_src))
    before = dict(line.split("\t")[:2] for line in qf.ok("stats").out.splitlines())["indexed"]
    proc = qf.start("index", str(slow_id))
    time.sleep(1.0)
    check(proc.poll() is None, "index still reading the slow file")
    proc.send_signal(signal.SIGINT)
    out, err = proc.communicate(timeout=60)
    check(proc.returncode == 1, "stopped index fails", out, err)
    stats = dict(line.split("\t")[:2] for line in qf.ok("stats").out.splitlines())
    check(stats["indexed"] == before, "the slow file stays unindexed", before, stats)
    check(qf.ok("search", "abcdefgh").out == "", "no text of the slow file", stats)


def case_usage(qf, fx):
    """Usage errors give 2 and the usage on stderr; every command has help."""
    for args in [[], ["nosuch"], ["course"], ["course", "add"], ["import", "x"], ["tt"],
                 ["search"], ["remind", "--days", "x"], ["settings", "colour", "red"]]:
        r = qf.run(*args)
        check(r.rc == 2 and r.out == "" and r.err.strip() != "", "usage error", r)
    r = qf.run("course", "add")
    check("Usage:" in r.err and "NAME" in r.err, "usage on stderr", r)
    r = qf.ok("--help", db=False)
    for top in sorted({c[0] for c in COMMANDS}):
        check(re.search(r"^\s+%s\s" % top, r.out, re.M), "help names " + top, r)
    for cmd in COMMANDS:
        r = qf.ok(*cmd, "--help", db=False)
        check("Usage: qf " + " ".join(cmd) in r.out, "help of " + " ".join(cmd), r)
    check(not os.path.exists(qf.db), "help opens no database")


CASES = {"library": case_library, "timetable": case_timetable, "bad_input": case_bad_input,
         "courses": case_courses, "stop": case_stop, "usage": case_usage}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--qf", required=True)
    ap.add_argument("--emulator", default="")
    ap.add_argument("--fixtures", required=True)
    ap.add_argument("case", choices=sorted(CASES))
    a = ap.parse_args()
    with tempfile.TemporaryDirectory(prefix="qf-e2e-") as work:
        try:
            CASES[a.case](Qf(a.qf, a.emulator, work), a.fixtures)
        except Failure as e:
            print("FAILED: %s" % e, file=sys.stderr)
            return 1
    print("passed: " + a.case)
    return 0


if __name__ == "__main__":
    sys.exit(main())
