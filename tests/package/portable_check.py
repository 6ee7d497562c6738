#!/usr/bin/env python3
"""qf copied into a folder: with portable.txt beside it, its database lands in
data/ beside it and the user's data folder stays untouched; without the file
it goes back to the user's data folder. Natively the user's data folder is a
temporary XDG_DATA_HOME; under Wine the check is on the program's folder only
(tests/package/package_test.sh checks %APPDATA% in a prefix of its own).
Usage: portable_check.py --qf EXE [--emulator RUNNER]"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--qf", required=True)
    ap.add_argument("--emulator", default="")
    a = ap.parse_args()
    failures = []

    def check(cond, what):
        print(("ok   " if cond else "FAIL ") + what)
        if not cond:
            failures.append(what)

    with tempfile.TemporaryDirectory() as work:
        stick = os.path.join(work, "U盘", "Quillfolio")
        home = os.path.join(work, "xdg")
        os.makedirs(stick)
        os.makedirs(home)
        exe = os.path.join(stick, os.path.basename(a.qf))
        shutil.copy2(a.qf, exe)
        env = dict(os.environ, XDG_DATA_HOME=home)

        def qf(*args):
            cmd = ([a.emulator] if a.emulator else []) + [exe] + list(args)
            return subprocess.run(cmd, env=env, cwd=work, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, timeout=120)

        courses = os.path.join(stick, "data", "Courses")
        root = "Z:" + courses.replace("/", "\\") if a.emulator else courses
        open(os.path.join(stick, "portable.txt"), "w").close()
        r = qf("course", "add", "高等数学", "--root", root)
        check(r.returncode == 0, "course add beside portable.txt: " + r.stderr.decode(errors="replace"))
        check(os.path.isfile(os.path.join(stick, "data", "quillfolio.db")), "database in data/")
        check(b"\xe9\xab\x98" in qf("course", "list").stdout, "the library reads back")
        if not a.emulator:
            check(os.listdir(home) == [], "user data folder untouched")
            os.remove(os.path.join(stick, "portable.txt"))
            qf("course", "list")
            check(os.path.isfile(os.path.join(home, "Quillfolio", "quillfolio.db")),
                  "without portable.txt: the user data folder")
    return "%d check(s) failed" % len(failures) if failures else 0


if __name__ == "__main__":
    sys.exit(main())
