#!/usr/bin/env python3
"""ReportLab corpus files: a text file laid out line by line, in a standard
font or in the built-in CID font STSong-Light (UniGB-UCS2-H, no ToUnicode
map), with optional letter spacing as justified notices have it. Streams are
/Filter [/ASCII85Decode /FlateDecode], ReportLab's default.
Usage: make_reportlab.py TEXT OUT.pdf FONT [CHARSPACE]"""
import sys

from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.cidfonts import UnicodeCIDFont
from reportlab.pdfgen import canvas

src, out, font = sys.argv[1], sys.argv[2], sys.argv[3]
space = float(sys.argv[4]) if len(sys.argv) > 4 else 0
if font == "STSong-Light":
    pdfmetrics.registerFont(UnicodeCIDFont(font))
c = canvas.Canvas(out, invariant=1)
t = c.beginText(60, 780)
t.setFont(font, 12)
t.setCharSpace(space)
for line in open(src, encoding="utf-8").read().splitlines():
    t.textLine(line)
c.drawText(t)
c.showPage()
c.save()
