/*
 * Unit tests for the core helpers: string editing and trimming, UTF-8 conversion, calendar names,
 * path text rules and joining, reading, writing and walking files, date parsing and formatting,
 * size and HTML formatting, and file-extension classes. File tests each make a TempDir and touch
 * only that folder. The rest check pure functions against tables of cases.
 */
#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "common/testkit.h"
#include "core/app.h"
#include "core/calendar.h"
#include "core/dates.h"
#include "core/file_kinds.h"
#include "core/files.h"
#include "core/os.h"
#include "core/paths.h"
#include "core/strings.h"
#include "core/utf.h"
#include "qf_version.h"

#include <algorithm>
#include <ctime>

using testkit::TempDir;

TEST(Strings, ReplaceAllDoesNotRescanInsertedText) {
    std::string s = "aaa";
    // Each inserted "aa" is skipped over, so "aaa" becomes six a's instead of growing without end.
    // An empty pattern changes nothing.
    replace_all(s, "a", "aa");
    EXPECT_EQ(s, "aaaaaa");
    s = "x";
    replace_all(s, "", "y");
    EXPECT_EQ(s, "x");
}

TEST(Strings, LowerAsciiLeavesUtf8Alone) {
    EXPECT_EQ(lower_ascii("AbC课件Z"), "abc课件z");
}

TEST(Strings, TrimRules) {
    // Per these cases, trim strips ASCII whitespace at both ends but strips the ideographic space
    // only at the very end, never at the start.
    EXPECT_EQ(trim("  x\xE3\x80\x80"), "x");
    EXPECT_EQ(trim("\xE3\x80\x80x"), "\xE3\x80\x80x");
    EXPECT_EQ(trim("x \xE3\x80\x80"), "x ");  // space before the ideographic one stays
    EXPECT_EQ(trim(" \t\r\n"), "");
    // trim_w treats U+3000, U+00A0, space, tab, CR and LF as blanks at both ends, but not vertical
    // tab U+000B.
    EXPECT_EQ(trim_w(L"\x3000\xA0 a b\t\r\n"), L"a b");
    EXPECT_EQ(trim_w(L"\x0B" L"a"), L"\x0B" L"a");
    EXPECT_EQ(trim_w(L" \x3000 "), L"");
}

TEST(Strings, SplitKeepsEmptyPieces) {
    using V = std::vector<std::string>;
    // The empty string splits into one empty piece, and a trailing separator gives a trailing
    // empty piece.
    EXPECT_EQ(split("", ','), V{""});
    EXPECT_EQ(split("a,,b", ','), (V{"a", "", "b"}));
    EXPECT_EQ(split("a,", ','), (V{"a", ""}));
}

TEST(Strings, Utf8RoundTripIncludingAstralPlane) {
    std::string s = "课件 ok \xF0\x9F\x98\x80";
    EXPECT_EQ(u8(u16(s)), s);
    EXPECT_EQ(u16("").size(), 0u);
    // Invalid bytes become U+FFFD.
    std::wstring w = u16("a\xFF" "b");
    EXPECT_EQ(w.front(), L'a');
    EXPECT_EQ(w.back(), L'b');
    // Only the presence of U+FFFD is checked, not how many replace the bad byte.
    EXPECT_NE(w.find(static_cast<wchar_t>(0xFFFD)), std::wstring::npos);
}

TEST(Calendar, DaysInMonthFollowsTheGregorianLeapYears) {
    struct Case { int year, month, days; };
    // 1900 is a century year not divisible by 400, so its February has 28 days; 2000 is divisible
    // by 400 and has 29.
    for (const Case& c : {Case{2024, 2, 29}, Case{1900, 2, 28}, Case{2000, 2, 29}, Case{2025, 2, 28},
                          Case{2025, 11, 30}, Case{2025, 12, 31}, Case{2025, 1, 31}})
        EXPECT_EQ(days_in_month(c.year, c.month), c.days) << c.year << "-" << c.month;
}

TEST(Calendar, DayNamesInEachFormAndNoneOutsideTheWeek) {
    // Days run from 1 to 7; 0 and 8 give an empty string.
    EXPECT_STREQ(day_name(1, DayForm::full), L"星期一");
    EXPECT_STREQ(day_name(7, DayForm::common), L"周日");
    EXPECT_STREQ(day_name(3, DayForm::bare), L"三");
    EXPECT_STREQ(day_name(0, DayForm::full), L"");
    EXPECT_STREQ(day_name(8, DayForm::common), L"");
}

TEST(Paths, TextRules) {
    struct Case { std::wstring in, ext, parent, name, norm; };
    // Per the table: path_ext is lower-cased, and it is empty for a dot in a folder name or a
    // trailing dot, while a name starting with a dot counts as an extension. path_parent keeps a
    // root separator and drops only one trailing separator. path_normalize turns '/' into '\' and
    // drops trailing separators except after a drive.
    const Case cases[] = {
        {L"C:\\dir.old\\README", L"", L"C:\\dir.old", L"README", L"C:\\dir.old\\README"},
        {L"a\\B.PDF", L"pdf", L"a", L"B.PDF", L"a\\B.PDF"},
        {L"\\x", L"", L"\\", L"x", L"\\x"},
        {L"x", L"", L"", L"x", L"x"},
        {L"name.", L"", L"", L"name.", L"name."},
        {L"d/.profile", L"profile", L"d", L".profile", L"d\\.profile"},
        {L"C:/a/b//", L"", L"C:/a/b/", L"", L"C:\\a\\b"},
        {L"C:/", L"", L"C:", L"", L"C:\\"},
        {L"C:\\x", L"", L"C:", L"x", L"C:\\x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(u8(c.in));
        EXPECT_EQ(path_ext(c.in), c.ext);
        EXPECT_EQ(path_parent(c.in), c.parent);
        EXPECT_EQ(path_filename(c.in), c.name);
        EXPECT_EQ(path_normalize(c.in), c.norm);
    }
}

TEST(Paths, Join) {
    // A '\' is added only where the left part lacks a separator. Several separators where the
    // parts meet collapse to one '\', and '/' in the right part becomes '\'. An empty side returns
    // the other side unchanged.
    EXPECT_EQ(path_join(L"C:\\", L"x"), L"C:\\x");
    EXPECT_EQ(path_join(L"C:\\x", L"/"), L"C:\\x\\");
    EXPECT_EQ(path_join(L"", L"a/b"), L"a/b");
    EXPECT_EQ(path_join(L"a/b", L""), L"a/b");
    EXPECT_EQ(path_join(L"a/b//", L"\\c/d"), L"a/b\\c\\d");
}

TEST(Paths, SanitizeRelPath) {
    // Each of : ? " * < > | becomes '_'. Empty, '.' and '..' components are dropped, so no step
    // upward remains, and separators come out as '/'.
    EXPECT_EQ(sanitize_rel_path("..\\a:b//./c?"), "a_b/c_");
    EXPECT_EQ(sanitize_rel_path("/../..\\./"), "");
    EXPECT_EQ(sanitize_rel_path("课件/第1讲.pdf"), "课件/第1讲.pdf");
    EXPECT_EQ(sanitize_rel_path("a\"*<>|b"), "a_____b");
}

TEST(Files, WriteReadAndSizes) {
    TempDir t;
    std::wstring p = t / "sub/deeper/课件.bin";
    // write_file_bin doesn't create folders; make_dirs must run first.
    EXPECT_FALSE(write_file_bin(p, {1, 2, 3}));  // no folder yet
    ASSERT_TRUE(make_dirs(path_parent(p)));
    ASSERT_TRUE(write_file_bin(p, {1, 2, 3}));
    std::vector<uint8_t> v;
    ASSERT_TRUE(read_file_bin(p, v));
    EXPECT_EQ(v, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_TRUE(file_exists(p));
    EXPECT_FALSE(dir_exists(p));
    EXPECT_TRUE(dir_exists(path_parent(p)));

    // An empty write gives an empty file, and a successful read replaces the vector's old
    // contents.
    ASSERT_TRUE(write_file_bin(p, {}));
    v = {9};
    ASSERT_TRUE(read_file_bin(p, v));
    EXPECT_TRUE(v.empty());

    std::wstring txt = t / "empty.txt";
    ASSERT_TRUE(write_file_text(txt, ""));
    // write_file_text writes a UTF-8 byte order mark even for empty text.
    EXPECT_EQ(testkit::read(txt), "\xEF\xBB\xBF");

    v = {7};
    EXPECT_FALSE(read_file_bin(t / "missing", v));
    EXPECT_EQ(v, std::vector<uint8_t>{7});  // untouched after a failed open
    EXPECT_FALSE(read_file_bin(t.path(), v));  // a folder is not a file
}

TEST(Files, ReadRefusesFilesOverTheLimit) {
    TempDir t;
    std::wstring p = t / "big.bin";
    {
        os::File f;
        ASSERT_TRUE(f.create(p));
        // A sparse file one byte over the limit.
        ASSERT_TRUE(f.seek(kMaxReadFile));
        ASSERT_TRUE(f.write("x", 1));
    }
    std::vector<uint8_t> v;
    // The size check fails the read before any bytes are stored.
    EXPECT_FALSE(read_file_bin(p, v));
    EXPECT_TRUE(v.empty());
}

TEST(Files, MakeDirsAndEdgeCases) {
    TempDir t;
    // An empty path fails, making an existing folder again succeeds, and a file standing in the
    // way fails.
    EXPECT_FALSE(make_dirs(L""));
    EXPECT_TRUE(make_dirs(t / "a/b/c"));
    EXPECT_TRUE(make_dirs(t / "a/b/c"));
    testkit::write(t / "file", "x");
    EXPECT_FALSE(make_dirs(t / "file"));
}

TEST(Files, ListRecursiveSkipsHiddenFoldersAndHonoursDepth) {
    TempDir t;
    testkit::write(t / "top.txt", "1");
    testkit::write(t / "课件/a.pdf", "2");
    testkit::write(t / "课件/deep/b.pdf", "3");
    // Windows hides by attribute, POSIX by the leading dot.
#ifdef _WIN32
    const std::string hidden = "hidden";
#else
    const std::string hidden = ".hidden";
#endif
    testkit::write(t / (hidden + "/c.txt"), "4");
    os::set_hidden(t / hidden);
    std::vector<std::wstring> all;
    // The last argument is a depth: 32 reaches every level here, 1 lists only the top folder's own
    // files, and 0 lists nothing.
    list_files_recursive(t.path(), all, 32);
    std::vector<std::string> names;
    for (auto& p : all) names.push_back(u8(path_filename(p)));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.pdf", "b.pdf", "top.txt"}));

    std::vector<std::wstring> top;
    list_files_recursive(t.path(), top, 1);
    ASSERT_EQ(top.size(), 1u);
    // The listed path has exactly the form that t / name builds.
    EXPECT_EQ(top[0], t / "top.txt");

    std::vector<std::wstring> none;
    list_files_recursive(t.path(), none, 0);
    EXPECT_TRUE(none.empty());
}

TEST(Files, WalkGivesSizesAndTimesOnce) {
    testkit::TempDir t;
    testkit::write(t / "a/x.txt", "12345");
    testkit::write(t / "b/c/y.bin", std::string(70000, 'y'));
    std::vector<FoundFile> found;
    // walk_files records size and time as it walks, and each is checked against a fresh file_info.
    walk_files(t.path(), found, 32);
    ASSERT_EQ(found.size(), 2u);
    for (const FoundFile& f : found) {
        os::FileInfo info = os::file_info(f.path);
        EXPECT_EQ(f.size, info.size) << u8(f.path);
        EXPECT_EQ(f.mtime, info.mtime) << u8(f.path);
    }
}

#ifndef _WIN32
// A link to a parent folder once made one file show up 16 times: links to
// folders are not entered; a link to a file is listed as that file.
TEST(Files, WalkDoesNotFollowFolderLinks) {
    testkit::TempDir t;
    testkit::write(t / "a/x.txt", "12345");
    const std::string base = u8(t.path());
    // a/up points back at the root, again points at folder a, and x-link.txt points at a file.
    ASSERT_EQ(symlink(base.c_str(), (base + "/a/up").c_str()), 0);
    ASSERT_EQ(symlink((base + "/a").c_str(), (base + "/again").c_str()), 0);
    ASSERT_EQ(symlink((base + "/a/x.txt").c_str(), (base + "/x-link.txt").c_str()), 0);
    std::vector<FoundFile> found;
    walk_files(t.path(), found, 32);
    std::vector<std::string> names;
    for (const FoundFile& f : found) {
        // Each path is cut to its part below the root and passed through native_path, so it
        // compares as "a/x.txt".
        names.push_back(u8(os::native_path(f.path.substr(t.path().size() + 1))));
        EXPECT_EQ(f.size, 5u);
    }
    std::sort(names.begin(), names.end());
    // Only the real file and the file link appear; nothing is listed under up or again.
    EXPECT_EQ(names, (std::vector<std::string>{"a/x.txt", "x-link.txt"}));
}
#endif

TEST(Time, FormatsAndParsesDates) {
    // parse_date signals a rejected input with 0.
    int64_t t = parse_date("2024-03-01 08:00");
    ASSERT_NE(t, 0);
    EXPECT_EQ(format_time(t), "2024-03-01 12:00:00");
    EXPECT_EQ(format_date(t), "2024-03-01");
    // A day up to 31 rolls over: February 31 of leap year 2024 becomes March 2. Trailing junk and
    // surrounding spaces are ignored.
    EXPECT_EQ(format_date(parse_date("2024-02-31")), "2024-03-02");
    EXPECT_EQ(format_date(parse_date("2024-1-1x")), "2024-01-01");
    EXPECT_EQ(format_date(parse_date(" 2024-1-1 ")), "2024-01-01");
    // Rejected inputs: before 1970, a two-digit year, month 13, day 32, slash separators, empty
    // text and non-date text.
    for (const char* bad : {"1969-12-31", "24-1-1", "2024-13-01", "2024-01-32", "2024/01/01", "", "abcdefgh"})
        EXPECT_EQ(parse_date(bad), 0) << bad;
    // Stamps have fixed widths: 19 characters with date and time, 15 in compact form. today_str is
    // the date part of now_stamp.
    EXPECT_EQ(now_stamp().size(), 19u);
    EXPECT_EQ(today_str(), now_stamp().substr(0, 10));
    EXPECT_EQ(stamp_compact().size(), 15u);
}

TEST(Format, SizesAndHtml) {
    // Sizes below 1024 are shown as whole bytes. KB has one decimal, so 1048575 bytes rounds up to
    // 1024.0 KB. MB and GB have two decimals, so 1.5 GiB prints as 1.50 GB.
    EXPECT_EQ(format_size(0), "0 B");
    EXPECT_EQ(format_size(1023), "1023 B");
    EXPECT_EQ(format_size(1024), "1.0 KB");
    EXPECT_EQ(format_size(1048575), "1024.0 KB");
    EXPECT_EQ(format_size(1048576), "1.00 MB");
    EXPECT_EQ(format_size(1073741824ULL * 3 / 2), "1.50 GB");
    // Only <, > and & are escaped; quotes and apostrophes stay as they are.
    EXPECT_EQ(escape_html("<a href=\"x\">&'"), "&lt;a href=\"x\"&gt;&amp;'");
}

TEST(Extensions, Classes) {
    EXPECT_TRUE(is_text_ext("txt"));
    EXPECT_TRUE(is_text_ext("swift"));
    // is_text_ext matches lower case only, which fits the lower-cased result of path_ext.
    EXPECT_FALSE(is_text_ext("TXT"));
    EXPECT_FALSE(is_text_ext("pdf"));
    for (const char* e : {"pdf", "docx", "pptx", "xlsx", "epub", "doc", "ppt", "xls", "rtf", "md", "odt", "ods", "odp",
                          "wps", "et", "dps", "html", "csv", "jpg", "jpeg", "png"})
        EXPECT_TRUE(is_indexable_ext(e)) << e;
    EXPECT_FALSE(is_indexable_ext("gif"));
    EXPECT_FALSE(is_indexable_ext(""));
    EXPECT_STREQ(app_version(), QF_VERSION);
}

TEST(Extensions, CaseInsensitivePrefix) {
    // Only the first 10 characters are compared, ignoring ASCII case; in the second pair the z at
    // index 9 differs from s.
    EXPECT_EQ(wcsnicmp_ascii(L"C:\\Courses\\X", L"c:\\courses", 10), 0);
    EXPECT_NE(wcsnicmp_ascii(L"C:\\Coursez", L"c:\\courses", 10), 0);
}
