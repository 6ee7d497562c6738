#!/usr/bin/env python3
"""Writes the libFuzzer dictionaries beside this script, one a format:
the keywords, names and markers the readers look for, so that the fuzzer
reaches the paths behind them. Text words are written as UTF-8, bytes as they
are; anything outside printable ASCII as \\xNN escapes.
Run: python3 fuzz/dict/make.py"""
import os
out = os.path.dirname(os.path.abspath(__file__))
def esc(s):
    b = s.encode("utf-8") if isinstance(s, str) else s
    r = ""
    for c in b:
        if c in (0x22, 0x5c) or c < 0x20 or c > 0x7e: r += "\\x%02X" % c
        else: r += chr(c)
    return '"' + r + '"'
def write(name, head, words):
    seen = []
    for w in words:
        if w not in seen: seen.append(w)
    with open(os.path.join(out, name + ".dict"), "w") as f:
        f.write("# " + head + "\n")
        for w in seen: f.write(esc(w) + "\n")
def u16(s): return s.encode("utf-16-le")

xmlcommon = ['<?xml version="1.0" encoding="UTF-8"?>', "<!--", "-->", "<![CDATA[", "]]>", "</", "/>", '="', "xmlns:",
             "&amp;", "&lt;", "&gt;", "&quot;", "&apos;", "&#10;", "&#x", "&#", b"PK\x03\x04", b"PK\x01\x02",
             b"PK\x05\x06", b"\x00\x00"]
ents = "alpha amp apos beta bull cent copy darr deg delta divide emsp ensp euro frac12 gamma ge gt hellip iexcl infin iquest lambda laquo larr ldquo le lsquo lt mdash micro middot mu nbsp ndash ne omega para pi plusmn pound quot radic raquo rarr rdquo reg rsquo sect shy sigma sum sup2 sup3 theta thinsp times trade uarr yen zwj".split()
html_tags = "html head body meta title p br div li ul ol dd dt h1 h2 h3 h4 h5 h6 hr pre table tr td th caption figcaption blockquote article aside section header footer main nav script style noscript template svg math object".split()
html = ["<" + t for t in html_tags] + ["</" + t + ">" for t in html_tags] + ["&" + e + ";" for e in ents] + \
    ['<meta charset="', '<meta http-equiv="Content-Type" content="text/html; charset=', "charset=", "<!DOCTYPE html>",
     "<!--", "-->", "<![CDATA[", "]]>", "&#", "&#x", b"\xEF\xBB\xBF", b"\xFE\xFF", b"\xFF\xFE"] + \
    "utf-8 utf8 gbk gb2312 gb18030 x-gbk cp936 big5 big5-hkscs us-ascii ascii latin1 iso-8859-1 windows-1252".split()
write("html", "HTML tags, entities, charset declarations and byte-order marks.", html)

odf_names = ["content.xml", "mimetype", "META-INF/manifest.xml", "styles.xml", "meta.xml",
             "application/vnd.oasis.opendocument.text", "application/vnd.oasis.opendocument.presentation",
             "application/vnd.oasis.opendocument.spreadsheet"]
odf_tags = ["<office:document-content", "<office:body", "<office:text", "<office:presentation", "<office:spreadsheet",
            "<office:annotation", "</office:annotation>", "<text:p", "</text:p>", "<text:h", "</text:h>", "<text:span",
            "<text:s/>", '<text:s text:c="', "<text:tab/>", "<text:line-break/>", "<text:list", "<text:list-item",
            "</text:list-item>", "<text:tracked-changes", "</text:tracked-changes>", "<draw:page", "</draw:page>",
            "<draw:frame", "<draw:text-box", "<table:table", "<table:table-row", "</table:table-row>",
            "<table:table-cell", "</table:table-cell>", "<table:covered-table-cell", 'table:number-columns-repeated="',
            'table:number-rows-repeated="', 'office:value-type="', 'office:value="']
write("odf", "OpenDocument part names, elements and attributes; ZIP record signatures.",
      odf_names + odf_tags + xmlcommon + ["&" + e + ";" for e in ents[:12]])

epub = ["META-INF/container.xml", "mimetype", "application/epub+zip", "application/oebps-package+xml",
        "application/xhtml+xml", "<container", "<rootfiles>", '<rootfile full-path="', 'media-type="', "<package",
        "<metadata", "<dc:title>", "<manifest>", '<item id="', 'href="', "<spine", '<itemref idref="', "</spine>",
        "content.opf", "c2.xhtml", "c3.xhtml", "../", "./", "..", "%20"] + \
    ["<" + t for t in html_tags[:16]] + ["</" + t + ">" for t in html_tags[:16]] + xmlcommon
write("epub", "EPUB container, package document and XHTML names; ZIP record signatures.", epub)

docx = ["word/document.xml", "[Content_Types].xml", "_rels/.rels", "<w:document", "<w:body>", "<w:p>", "<w:p ", "</w:p>",
        "<w:r>", "</w:r>", "<w:t>", '<w:t xml:space="preserve">', "</w:t>", "<w:tab/>", "<w:br/>", "<w:tbl>", "<w:tr>",
        "<w:tc>", "<w:ins", "<w:del", "<w:delText>"] + xmlcommon
write("docx", "WordprocessingML part names and elements; ZIP record signatures.", docx)
pptx = ["ppt/slides/slide1.xml", "ppt/slides/slide", "ppt/presentation.xml", "<p:sld", "<p:cSld>", "<p:spTree>",
        "<p:sp>", "<p:txBody>", "<a:p>", "</a:p>", "<a:r>", "<a:t>", "</a:t>", "<a:br/>", "<a:tab/>", "<a:fld"] + xmlcommon
write("pptx", "PresentationML part names and elements; ZIP record signatures.", pptx)
sheetxml = ["xl/workbook.xml", "xl/sharedStrings.xml", "xl/styles.xml", "xl/worksheets/sheet1.xml",
            "xl/worksheets/sheet2.xml", "xl/_rels/workbook.xml.rels", "<workbook", "<workbookPr", 'date1904="true"',
            'date1904="1"', "<sheets>", '<sheet name="', 'r:id="', "<sst", "<si>", "</si>", "<t>", "</t>", '<t xml:space="preserve">',
            "<r>", "<rPh", "<worksheet", "<sheetData>", "<row", '<row r="', "</row>", "<c", '<c r="', "</c>", 't="s"',
            't="inlineStr"', 't="str"', 't="b"', 't="n"', 't="e"', 's="', "<v>", "</v>", "<f>", "<is>", "<numFmts",
            '<numFmt numFmtId="', 'formatCode="', "<cellXfs", '<xf numFmtId="', "A1", "XFD1048576", "AB12"] + xmlcommon
write("xlsx", "SpreadsheetML (both .xlsx targets) part names, elements and attributes; ZIP record signatures.", sheetxml)

zipd = [b"PK\x03\x04", b"PK\x01\x02", b"PK\x05\x06", b"PK\x06\x06", b"PK\x06\x07", b"PK\x07\x08",
        b"\x14\x00", b"\x2d\x00", b"\x08\x00", b"\x00\x08", b"\x01\x00", b"\xff\xff\xff\xff", b"\xff\xff",
        "mimetype", "content.xml", "word/document.xml", "xl/sharedStrings.xml", "../", "/", "\\"]
write("zip", "ZIP record signatures, methods, flags, ZIP64 markers and names.", zipd)

rtfw = ["{\\rtf1", "\\ansi", "\\ansicpg936", "\\ansicpg950", "\\ansicpg1252", "\\deff0", "{\\fonttbl", "\\fcharset134",
        "\\fcharset136", "\\fcharset0", "\\f0", "\\f1", "{\\colortbl", "{\\stylesheet", "{\\info", "{\\*\\generator",
        "{\\*", "\\par", "\\line", "\\tab", "\\cell", "\\row", "\\uc1", "\\uc0", "\\u", "\\u20013?", "\\'", "\\'d6\\'d0",
        "\\bin", "{\\pict", "\\listtable", "\\listoverridetable", "\\revtbl", "\\rsidtbl", "\\filetbl", "\\latentstyles",
        "\\themedata", "\\colorschememapping", "\\datastore", "\\xmlnstbl", "\\\\", "\\{", "\\}", "}"]
write("rtf", "RTF control words, destinations and escapes.", rtfw)

pdf = ["%PDF-1.4", "%PDF-1.7", "%%EOF", "obj", "endobj", "stream\n", "stream\r\n", "\nendstream", "xref", "trailer",
       "startxref", "<<", ">>", "[", "]", "(", ")", "<", ">", "R", "true", "false", "null", "0 0 obj", "1 0 R",
       "/Type", "/Catalog", "/Root", "/Pages", "/Page", "/Kids", "/Count", "/Parent", "/Contents", "/Resources",
       "/Font", "/XObject", "/Subtype", "/Form", "/Image", "/Encrypt", "/ObjStm", "/XRef", "/N", "/First", "/Index",
       "/Prev", "/Size", "/Length", "/Filter", "/DecodeParms", "/DP", "/FlateDecode", "/Fl", "/LZWDecode", "/LZW",
       "/ASCII85Decode", "/A85", "/ASCIIHexDecode", "/AHx", "/RunLengthDecode", "/RL", "/DCTDecode", "/CCITTFaxDecode",
       "/JBIG2Decode", "/JPXDecode", "/Crypt", "/Predictor", "/Colors", "/Columns", "/BitsPerComponent", "/EarlyChange",
       "/BaseFont", "/Type0", "/Type1", "/TrueType", "/Type3", "/CIDFontType0", "/CIDFontType2", "/DescendantFonts",
       "/CIDSystemInfo", "/Ordering", "/GB1", "/CNS1", "/Japan1", "/Korea1", "/Identity-H", "/UniGB-UCS2-H",
       "/Encoding", "/BaseEncoding", "/Differences", "/WinAnsiEncoding", "/MacRomanEncoding", "/StandardEncoding",
       "/ToUnicode", "/FontDescriptor", "/FontFile", "/FontFile2", "/FontFile3", "/FontMatrix", "/Widths", "/FirstChar",
       "/MissingWidth", "/W", "/DW", "/DW2", "/Matrix", "/ActualText", "/MediaBox", "/Helvetica", "/Times-Roman",
       "/Courier", "/Symbol", "/ZapfDingbats", "/uni4E2D", "/fi", "/ffl",
       "BT", "ET", "Tf", "Td", "TD", "Tm", "T*", "Tj", "TJ", "'", "\"", "Tc", "Tw", "Tz", "TL", "Ts", "Tr", "cm", "q", "Q",
       "Do", "BDC", "BMC", "EMC", "BI", "ID", "EI", "re", "f", "m", "l",
       "begincmap", "endcmap", "begincodespacerange", "endcodespacerange", "beginbfchar", "endbfchar",
       "beginbfrange", "endbfrange", "begincidrange", "endcidrange", "usecmap", "/CIDInit", "/ProcSet findresource",
       "<0000> <FFFF>", "<FEFF", "eexec", "~>", "<~"]
write("pdf", "PDF syntax, object keys, filter names, content operators and CMap keywords.", pdf)
write("pdf_filters", "PDF filter names and parameters, ASCII85 and hex markers.",
      ["/FlateDecode", "/Fl", "/LZWDecode", "/LZW", "/ASCII85Decode", "/A85", "/ASCIIHexDecode", "/AHx",
       "/RunLengthDecode", "/RL", "/DCTDecode", "/Crypt", "/Filter", "/DecodeParms", "/DP", "/Predictor", "/Colors",
       "/Columns", "/BitsPerComponent", "/EarlyChange", "[", "]", "<<", ">>", "~>", "<~", "z", "null",
       b"\x78\x9c", b"\x78\x01", b"\x80", b"\x01\x01"])
write("pdf_images", "Image XObject keys and codings, inline-image operators, JPEG markers and PNG chunks.",
      ["/XObject", "/Subtype", "/Image", "/Width", "/Height", "/BitsPerComponent", "/ColorSpace", "/DeviceGray",
       "/DeviceRGB", "/DeviceCMYK", "/Indexed", "/ICCBased", "/N", "/ImageMask true", "/Decode [1 0]", "/Filter",
       "/FlateDecode", "/DCTDecode", "/CCITTFaxDecode", "/JBIG2Decode", "/JPXDecode", "/DecodeParms", "/K -1",
       "/K 0", "/K 4", "/Columns", "/Rows", "/BlackIs1 true", "/EncodedByteAlign true", "/Predictor 15",
       "/Resources", "/Contents", "/Kids", "/Type /Page", " cm", " Do", "q", "Q", "BI", " ID ", " EI", "/W", "/H",
       "/BPC", "/CS", "/F", "/IM", " Tj", "obj", "endobj", "stream\n", "endstream", " 0 R",
       b"\xFF\xD8\xFF", b"\xFF\xC0", b"\xFF\xC2", b"\xFF\xC4", b"\xFF\xDB", b"\xFF\xDA", b"\xFF\xD9",
       b"\xFF\xE0", b"JFIF\x00", b"\x89PNG\r\n\x1a\n", "IHDR", "IDAT", "IEND", "PLTE", "pHYs", "tRNS"])

nf = ["General", "general", "0", "0.00", "#,##0", "#,##0.00", "0%", "0.00%", "0.00E+00", "##0.0E+0", "# ?/?", "# ??/??",
      "@", "yyyy", "yy", "mm", "mmm", "mmmm", "mmmmm", "m", "d", "dd", "ddd", "dddd", "aaa", "aaaa", "h", "hh", "ss",
      "s.00", ".000", "[h]", "[m]", "[s]", "[h]:mm:ss", "AM/PM", "A/P", "am/pm", "上午/下午", "[Red]", "[Blue]",
      "[Color10]", "[>=100]", "[<0]", "[=0]", "[$-804]", "[$¥-804]", "[$-F800]", "[DBNum1]", "[DBNum2]", "E+", "E-",
      "e+", ";", ";;", "\"", "\\", "_", "*", "?", "/", ",", "%", "yyyy/m/d", "yyyy\"年\"m\"月\"d\"日\"", "h:mm:ss",
      "yyyy/m/d h:mm", "mm:ss.0", "星期", "周", "年", "月", "日", "时", "分", "秒",
      # 1.0, 45000.0 (a date in 2023), NaN and infinity as the leading double
      b"\x00\x00\x00\x00\x00\x00\xf0\x3f", b"\x00\x00\x00\x00\x00\xf9\xe5\x40",
      b"\x00\x00\x00\x00\x00\x00\xf8\x7f", b"\x00\x00\x00\x00\x00\x00\xf0\x7f"]
write("numfmt", "Number format codes: sections, colours, conditions, locales, date and time parts; a few doubles.", nf)

tt = ["星期一", "星期二", "星期三", "星期四", "星期五", "星期六", "星期日", "周一", "周二", "周三", "周四", "周五",
      "周六", "周日", "节次", "第1节", "第一大节", "大节", "第", "节", "周", "单周", "双周", "(单)", "（双周）", "单", "双",
      "1-16周", "1-8,10-16周", "[1-16]", "1-16(单)", "上午", "下午", "晚上", "中午", "08:00-09:40", "14:00", "~", "-", "－",
      "—", "~", "，", ",", "、", "(", ")", "（", "）", "【", "】", "[", "]", "◇", "★", "开学日期", "2026-02-23",
      "2026/9/1", "2026年9月1日", "学年学期", "2025-2026学年第二学期", "班级", "院系", "专业", "一二三四五六七八九十",
      "零", "十一", "十二", "教室", "教师", "\t", "\n", "\r"]
write("timetable", "Timetable sheet words: day headers, periods, week ranges, dates, separators; cells TAB, rows LF.", tt)

pt = [b"\xEF\xBB\xBF", b"\xFE\xFF", b"\xFF\xFE", b"\r\n", b"\n\n\n", b"&amp;", b"&#x4E2D;", b"&#20013;", b"&nbsp;",
      b"\xD6\xD0", b"\xA4\xA4", b"\xE4\xB8\xAD", b"\x00\x00", b"\xC0\x80", b"\xED\xA0\x80", b"\xF4\x90\x80\x80",
      b"10", b"9"]
write("plaintext", "Byte-order marks, GBK/Big5/UTF-8 sequences (some ill-formed), entities, digit runs.", pt)

cfb = [b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", b"\xFE\xFF", b"\xFE\xFF\xFF\xFF", b"\xFF\xFF\xFF\xFF", b"\xFD\xFF\xFF\xFF",
       b"\xFC\xFF\xFF\xFF", b"\x00\x02", b"\x09\x00", b"\x06\x00", b"\x00\x10\x00\x00"]
write("doc", "Compound-file signature, sector markers and stream names (UTF-16); Word FIB and piece-table markers.",
      cfb + [u16("WordDocument"), u16("1Table"), u16("0Table"), u16("Root Entry"), b"\xEC\xA5", b"\x02"])
write("ppt", "Compound-file signature, sector markers and stream names (UTF-16); PowerPoint record types.",
      cfb + [u16("PowerPoint Document"), u16("Current User"), u16("Root Entry"), b"\xA0\x0F", b"\xA8\x0F", b"\xBA\x0F",
             b"\xF5\x0F", b"\x72\x17", b"\xE8\x03", b"\xEE\x03", b"\xF0\x03", b"\xF3\x03", b"\xF0\x0F"])
write("xls", "Compound-file signature, sector markers and stream names (UTF-16); BIFF record types.",
      cfb + [u16("Workbook"), u16("Book"), u16("Root Entry"), b"\x09\x08", b"\x09\x02", b"\x85\x00", b"\xFC\x00",
             b"\x3C\x00", b"\xFD\x00", b"\x03\x02", b"\x7E\x02", b"\xBD\x00", b"\x04\x02", b"\x06\x00", b"\x1E\x04",
             b"\xE0\x00", b"\x0A\x00", b"\x2F\x00", b"\x22\x00"])
