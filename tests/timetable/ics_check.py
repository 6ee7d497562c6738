#!/usr/bin/python3
"""Checks `qf tt ics` with a real iCalendar parser (python3-icalendar, its
recurrences expanded by python3-dateutil): every class meeting the calendar
holds is one `qf tt show --json --week N` lists for that week and day, at the
period's times, and nothing else; UIDs stay the same across re-exports; the
time zone is Asia/Shanghai. Usage: ics_check.py --qf EXE [--emulator RUNNER]
--fixture XLSX"""
import argparse
import datetime
import json
import os
import subprocess
import sys
import tempfile

import icalendar
from dateutil import rrule

START = "2026-03-04"        # a Wednesday: week 1 runs from Monday 2026-03-02
MONDAY = datetime.date(2026, 3, 2)
PERIODS = {1: ("08:00", "09:40"), 2: ("10:00", "11:40"), 3: ("13:30", "15:10"),
           4: ("15:30", "17:10"), 5: ("18:00", "19:40"), 6: ("19:50", "21:30")}
WEEKS = 20


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--qf", required=True)
    ap.add_argument("--emulator", default="")
    ap.add_argument("--fixture", required=True)
    a = ap.parse_args()
    with tempfile.TemporaryDirectory() as work:
        return run(a, work)


def run(a, work):
    win = bool(a.emulator)

    def arg(path):
        return "Z:" + path.replace("/", "\\") if win else path

    def qf(*args, ok=True):
        cmd = ([a.emulator] if win else []) + [a.qf, "--db", arg(os.path.join(work, "qf.db"))]
        p = subprocess.run(cmd + list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           timeout=120)
        if ok and p.returncode != 0:
            sys.exit("qf %s -> %d\n%s" % (" ".join(args), p.returncode, p.stderr.decode()))
        return p

    failures = []

    def check(cond, what):
        print(("ok   " if cond else "FAIL ") + what)
        if not cond:
            failures.append(what)

    qf("tt", "import", arg(a.fixture))
    p = qf("tt", "ics", ok=False)
    check(p.returncode == 1 and "开学日期" in p.stderr.decode() and p.stdout == b"",
          "no start date: exit 1 with the reason, nothing written")
    qf("settings", "tt_start", START)

    out = os.path.join(work, "课表.ics")
    qf("tt", "ics", "--out", arg(out))
    raw = open(out, "rb").read()
    check(b"\r\n" in raw and raw.count(b"\n") == raw.count(b"\r\n"), "CRLF line ends")
    check(all(len(line) <= 75 for line in raw.split(b"\r\n")), "lines folded at 75 octets")
    cal = icalendar.Calendar.from_ical(raw)
    zones = [c for c in cal.walk("VTIMEZONE")]
    check(len(zones) == 1 and str(zones[0]["TZID"]) == "Asia/Shanghai", "one VTIMEZONE Asia/Shanghai")

    got = set()
    uids = []
    for ev in cal.walk("VEVENT"):
        uids.append(str(ev["UID"]))
        start = ev["DTSTART"].dt
        length = ev["DTEND"].dt - start
        check(start.utcoffset() == datetime.timedelta(hours=8), "UTC+8: " + str(ev["SUMMARY"]))
        naive = start.replace(tzinfo=None)
        dates = [naive]
        if "RRULE" in ev:
            rule = rrule.rrulestr(ev["RRULE"].to_ical().decode(), dtstart=naive)
            dates = list(rule)
        ex = ev.get("EXDATE")
        for group in (ex if isinstance(ex, list) else [ex] if ex else []):
            for d in group.dts:
                dates.remove(d.dt.replace(tzinfo=None))
        for d in dates:
            got.add((d.date(), d.strftime("%H:%M"), (d + length).strftime("%H:%M"),
                     str(ev["SUMMARY"]), str(ev.get("LOCATION", ""))))
    check(len(uids) == len(set(uids)), "UIDs unique")

    want = set()
    for week in range(1, WEEKS + 1):
        shown = json.loads(qf("tt", "show", "--json", "--week", str(week)).stdout)
        for e in shown["entries"]:
            day = MONDAY + datetime.timedelta(days=7 * (week - 1) + e["day"] - 1)
            begin, end = PERIODS[e["slot"]]
            want.add((day, begin, end, e["name"], e["place"]))
    check(len(want) > 40, "the fixture has classes (%d meetings)" % len(want))
    for item in sorted(want - got):
        print("  missing from the calendar:", item)
    for item in sorted(got - want):
        print("  not in the timetable:", item)
    check(got == want, "calendar meetings == qf tt show, week by week")

    again = icalendar.Calendar.from_ical(qf("tt", "ics").stdout)
    check(sorted(str(e["UID"]) for e in again.walk("VEVENT")) == sorted(uids),
          "a re-export keeps the UIDs")

    return "%d check(s) failed" % len(failures) if failures else 0


if __name__ == "__main__":
    sys.exit(main())
