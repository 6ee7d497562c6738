/*
 * Checks the timetable import. import_timetable reads an .xlsx or .xls sheet, parses its weekday
 * grid into entries, term info and warnings, and stores the entries only when every step
 * succeeded. Term fields from the sheet overwrite the stored ones. A stored start date and week
 * count survive a reimport, unless the sheet gives its own start date. Period times found in the
 * sheet replace the stored periods through periods_from_sheet. Text helpers build the report, log
 * lines and course checks, and create_course makes library courses under the root folder. A stop
 * flag or Work ends reading or parsing early, with nothing stored.
 */
#include <gtest/gtest.h>

#include "common/testkit.h"
#include "common/work_check.h"
#include "core/files.h"
#include "core/paths.h"
#include "core/utf.h"
#include "library/categories.h"
#include "timetable/import.h"
#include "timetable/weeks.h"
#include "zipreader/zip_builder.h"

using namespace tt;

namespace {

// Each test gets a fresh database in its own temporary directory, opened in SetUp.
struct TtImport : ::testing::Test {
    testkit::TempDir dir;
    Database db;
    void SetUp() override { ASSERT_TRUE(db.open(dir / "quillfolio.db")) << db.err.str(); }

    // Imports a fixture from timetable/ and fails the test with the error if the import fails; the
    // result is returned either way.
    ImportResult import_ok(const std::string& fixture) {
        ImportResult r;
        std::string err;
        EXPECT_TRUE(import_timetable(db, testkit::fixture("timetable/" + fixture), r, err)) << err;
        return r;
    }
};

// Returns the first entry with that name, or nullptr.
const Entry* named(const std::vector<Entry>& list, const std::string& name) {
    for (const Entry& e : list)
        if (e.name == name) return &e;
    return nullptr;
}

// bits defaults to 0, which meeting_count treats as meeting in every week (see NameMatchAndStats).
Entry entry(int day, int slot, const std::string& name, uint32_t bits = 0) {
    Entry e;
    e.day = day;
    e.slot = slot;
    e.name = name;
    e.week_bits = bits;
    return e;
}

// Library courses that carry only a name, which is all missing_courses compares.
std::vector<Course> courses(std::initializer_list<const char*> names) {
    std::vector<Course> out;
    for (const char* n : names) {
        Course c;
        c.name = n;
        out.push_back(c);
    }
    return out;
}

}  // namespace

TEST_F(TtImport, ReadsTheOfficeExportInBothFormats) {
    for (const char* file : {"personal.xlsx", "personal.xls"}) {
        SCOPED_TRACE(file);
        ImportResult r = import_ok(file);
        EXPECT_EQ(r.info.term, "2025-2026-1");
        EXPECT_EQ(r.info.class_name, "软件2301");
        EXPECT_EQ(r.info.major, "软件工程");
        EXPECT_EQ(r.info.college, "计算机学院");
        // The sheet yields 12 entries, though only 10 are checked below. A course with no weeks is
        // kept for the whole term with an empty weeks text. A row whose period cannot be read is
        // skipped, and the warning gives the row number.
        ASSERT_EQ(r.entries.size(), 12u);
        ASSERT_EQ(r.warnings.size(), 2u);
        EXPECT_EQ(r.warnings[0].message, L"「创新实践」缺少周次信息，已按整学期处理；");
        EXPECT_EQ(r.warnings[1].message, L"第 7 行无法识别节次，已跳过");

        struct Want {
            const char* name;
            int day, slot;
            const char* place;
            const char* weeks;
        };
        const Want wants[] = {
            {"大学物理", 1, 1, "教一-201", "1-8,10-12"},
            {"大学英语", 3, 1, "外语楼305", "1-8,10-16"},
            {"线性代数", 2, 2, "教二-101", "1,3,5,7,9,11,13,15"},
            {"数据结构", 4, 2, "实验楼B201", "2,4,6,8,10,12,14,16"},
            {"体育", 5, 2, "操场", "1,3,5,7,9,11,13,15"},
            {"程序设计实验", 1, 3, "机房3", "1-16,18"},
            {"电路", 3, 3, "电气楼", "2,4,6,8,10,12,14,16"},
            {"创新实践", 3, 3, "", ""},
            {"概率论", 5, 3, "教一-305", "1,3,5,7,9,11,13,15"},
            {"军事理论", 0, 0, "操场", "1-4"},
        };
        // The checks read the database, not r.entries, so what was stored is what is compared.
        // week_bits must equal parse_weeks of the stored weeks text, and 军事理论 has no day or
        // period.
        std::vector<Entry> stored = db.tt_list_entries();
        ASSERT_EQ(stored.size(), 12u);
        for (const Want& w : wants) {
            const Entry* e = named(stored, w.name);
            ASSERT_NE(e, nullptr) << w.name;
            EXPECT_EQ(e->day, w.day) << w.name;
            EXPECT_EQ(e->slot, w.slot) << w.name;
            EXPECT_EQ(e->place, w.place) << w.name;
            EXPECT_EQ(e->weeks, w.weeks) << w.name;
            EXPECT_EQ(e->week_bits, parse_weeks(u16(w.weeks))) << w.name;
        }
        TermInfo term = db.tt_term();
        EXPECT_EQ(term.term, "2025-2026-1");
        // A sheet without a start date leaves start empty, and missing_start_text then returns a
        // prompt.
        EXPECT_EQ(term.start, "");
        EXPECT_FALSE(missing_start_text(term).empty());
    }
}

TEST_F(TtImport, ReimportReplacesEntriesAndKeepsTheStartDate) {
    // The stored term has a start date, 18 weeks and an old college. Importing twice checks that
    // the second run replaces the entries instead of adding to them.
    ASSERT_TRUE(db.tt_save_term({"旧学期", "2025-09-01", 18, "", "", "旧学院"}));
    import_ok("personal.xlsx");
    ImportResult r = import_ok("personal.xlsx");
    // r.info reports the sheet's empty start, while the database keeps the stored one. Term and
    // college from the sheet overwrite the stored values.
    EXPECT_EQ(r.info.start, "");
    EXPECT_EQ(db.tt_list_entries().size(), 12u);
    TermInfo term = db.tt_term();
    EXPECT_EQ(term.start, "2025-09-01");
    EXPECT_EQ(term.term, "2025-2026-1");
    EXPECT_EQ(term.college, "计算机学院");
    EXPECT_EQ(term.weeks, 18);  // the stored count stays, as the start date does
    EXPECT_EQ(missing_start_text(term), L"");

    // A start date in the sheet replaces the stored one.
    import_ok("with_start.xlsx");
    EXPECT_EQ(db.tt_term().start, "2026-03-02");
    EXPECT_EQ(db.tt_term().term, "2025-2026-2");
}

TEST_F(TtImport, BadInputLeavesTheStoredTimetable) {
    ASSERT_TRUE(db.tt_save_term({"T", "2025-09-01", 18, "C", "", ""}));
    ASSERT_TRUE(db.tt_replace_entries({entry(1, 1, "旧课")}));
    struct Case {
        const char* file;
        const char* prefix;
    };
    // Unreadable, missing and non-timetable files fail before anything is written: the old entry
    // and the stored 18 weeks remain.
    const Case cases[] = {
        {"not_a_workbook.xls", "无法读取课表文件："},
        {"missing.xlsx", "无法读取课表文件："},
        {"grades.xlsx", "没有找到「星期一…星期日」表头行，无法识别为课表"},
    };
    for (const Case& c : cases) {
        ImportResult r;
        std::string err;
        EXPECT_FALSE(import_timetable(db, testkit::fixture(std::string("timetable/") + c.file), r, err));
        EXPECT_EQ(err.rfind(c.prefix, 0), 0u) << c.file << ": " << err;
        EXPECT_GT(err.size(), std::string(c.prefix).size() - 1) << c.file;
        ASSERT_EQ(db.tt_list_entries().size(), 1u) << c.file;
        EXPECT_EQ(db.tt_term().weeks, 18) << c.file;
    }

    // The trigger aborts every insert into tt_entries, so the write itself fails. The error names
    // tt_replace_entries and the database's message, and the old entry is still there afterwards.
    ASSERT_TRUE(db.exec("CREATE TRIGGER refuse BEFORE INSERT ON tt_entries "
                        "BEGIN SELECT RAISE(ABORT, '磁盘已满'); END;"));
    ImportResult r;
    std::string err;
    EXPECT_FALSE(import_timetable(db, testkit::fixture("timetable/personal.xls"), r, err));
    EXPECT_EQ(err, "写入课程表失败：tt_replace_entries: 磁盘已满");
    ASSERT_EQ(db.tt_list_entries().size(), 1u);
    EXPECT_EQ(db.tt_list_entries()[0].name, "旧课");
}

// The sheet's period times replace the stored periods, all of them, and the
// report names them; a sheet without times leaves the stored periods alone.
TEST_F(TtImport, PeriodTimesFromTheSheet) {
    // Default periods are stored first, so the test can see them replaced.
    ASSERT_TRUE(db.tt_save_slots(default_slots()));
    ImportResult r = import_ok("timed_periods.xlsx");
    const std::vector<TimeSlot> want = {{1, "第一大节", "08:00", "09:40"},
                                        {2, "第二大节", "10:00", "11:40"},
                                        {3, "第三大节", "14:00", "15:40"},
                                        {4, "第四大节", "16:00", "17:40"},
                                        {5, "第五大节", "19:00", "20:40"}};
    const std::vector<TimeSlot> got = db.tt_list_slots();
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
        EXPECT_EQ(got[i].slot, want[i].slot);
        EXPECT_EQ(got[i].name, want[i].name);
        EXPECT_EQ(got[i].start, want[i].start);
        EXPECT_EQ(got[i].end, want[i].end);
    }
    EXPECT_NE(import_report(r).find(L"节次时间按课表设为：第一大节 08:00-09:40，第二大节 10:00-11:40，"
                                    L"第三大节 14:00-15:40，第四大节 16:00-17:40，第五大节 19:00-20:40"),
              std::wstring::npos)
        << u8(import_report(r));

    // A sheet without times leaves the five periods from the timed import: period 3 still starts
    // at 14:00, and the report has no 节次时间 line.
    r = import_ok("untimed_periods.xlsx");
    EXPECT_EQ(db.tt_list_slots().size(), want.size());
    EXPECT_EQ(db.tt_list_slots()[2].start, "14:00");
    EXPECT_EQ(import_report(r).find(L"节次时间"), std::wstring::npos);
}

TEST(TtImportText, PeriodsFromSheet) {
    const std::vector<TimeSlot> stored = {{1, "早", "07:30", "09:00"}, {3, "午", "13:00", "14:30"}};
    // No times in the sheet: nothing to store.
    EXPECT_TRUE(periods_from_sheet({{1, "第一节", "", ""}, {2, "第二节", "", ""}}, stored).empty());
    // A period without times keeps the stored ones of its number, else the
    // default ones; one that has neither is left out.
    const std::vector<TimeSlot> got = periods_from_sheet(
        {{3, "第三节", "", ""}, {1, "第一节", "08:00", "08:45"}, {2, "第二节", "", ""}, {29, "第29节", "", ""}}, stored);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].start, "08:00");
    EXPECT_EQ(got[1].start, default_slots()[1].start);
    EXPECT_EQ(got[2].start, "13:00");
    EXPECT_EQ(got[2].name, "第三节");
}

TEST(TtImportText, Report) {
    ImportResult r;
    r.entries.resize(3);
    EXPECT_EQ(import_report(r), L"导入完成：共 3 条课程记录");
    r.info.term = "2025-2026-1";
    r.info.class_name = "软件2301";
    // With seven warnings the report shows the first five and an ellipsis, while import_log_lines
    // returns all seven, each prefixed [课表].
    for (int i = 1; i <= 7; i++) r.warnings.push_back({i, 0, L"w" + std::to_wstring(i)});
    EXPECT_EQ(import_report(r),
              L"导入完成：共 3 条课程记录\n学期：2025-2026-1　班级：软件2301\n有 7 处未能识别："
              L"\n　· w1\n　· w2\n　· w3\n　· w4\n　· w5\n　……");
    std::vector<std::string> lines = import_log_lines(r);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[6], "[课表] w7");
}

TEST(TtImportText, CourseCheckAndSyncQuestion) {
    std::vector<Entry> tt = {entry(1, 1, "高等数学A"), entry(2, 1, "大学英语"), entry(3, 2, "线性代数"),
                             entry(4, 2, "高等数学A"), entry(0, 0, "军事理论")};
    std::vector<Course> lib = courses({"高等数学", "英语"});
    // Names keep first-appearance order. The repeated 高等数学A is dropped, and so is the day-0 entry
    // 军事理论.
    std::vector<std::wstring> names = course_names(tt);
    ASSERT_EQ(names, (std::vector<std::wstring>{L"高等数学A", L"大学英语", L"线性代数"}));
    // A match needs one name to contain the other: 高等数学A contains 高等数学, and 大学英语 contains 英语. 线性代数
    // matches neither.
    std::vector<std::wstring> missing = missing_courses(tt, lib);
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0], L"线性代数");
    EXPECT_EQ(course_check_text(names, missing),
              L"课表里有 3 门课：\n　· 2 门在「课程资料」里已有对应课程\n　· 1 门还没有：线性代数\n\n"
              L"要不要把这 1 门课在「课程资料」里一起建出来？建好就能直接给它们归档文件、记作业了。");
    EXPECT_EQ(course_check_text(names, {}),
              L"课表里有 3 门课：\n　· 3 门在「课程资料」里已有对应课程\n\n两边是对上的。");
    EXPECT_EQ(course_check_text({}, {}), L"");

    // With twelve missing, the check names eight and then 等, and sync_question lists ten and then
    // an ellipsis.
    std::vector<std::wstring> twelve;
    for (int i = 1; i <= 12; i++) twelve.push_back(L"课" + std::to_wstring(i));
    std::wstring check = course_check_text(twelve, twelve);
    EXPECT_NE(check.find(L"12 门还没有：课1、课2、课3、课4、课5、课6、课7、课8 等\n"), std::wstring::npos);
    std::wstring q = sync_question(twelve);
    EXPECT_EQ(q.rfind(L"将要创建 12 门课程：\n　· 课1\n", 0), 0u);
    EXPECT_NE(q.find(L"　· 课10\n　……\n\n每门课都会建好五个标准目录。继续吗？"), std::wstring::npos);
    EXPECT_EQ(q.find(L"课11"), std::wstring::npos);
}

TEST(TtImportText, NameMatchAndStats) {
    EXPECT_TRUE(tt_name_match(L"高等数学A", L"高等数学"));
    EXPECT_TRUE(tt_name_match(L"线性代数", L"线性代数与解析几何"));
    EXPECT_FALSE(tt_name_match(L"", L"高等数学"));
    EXPECT_FALSE(tt_name_match(L"高等数学", L""));
    EXPECT_FALSE(tt_name_match(L"English", L"english"));

    std::vector<Entry> tt = {entry(1, 1, "高数", 0xFF), entry(3, 2, "高数"), entry(0, 0, "高数"),
                             entry(2, 1, "英语")};
    // The result is {total, this week}, and the day-0 entry never counts. Bits 0xFF cover weeks 1
    // to 8, so in week 10 only the entry with bits 0 meets, while in week 3 both do.
    EXPECT_EQ(meeting_count(tt, L"高数", 10), (MeetingCount{2, 1}));
    EXPECT_EQ(meeting_count(tt, L"高数", 3), (MeetingCount{2, 2}));
    EXPECT_EQ(meeting_count(tt, L"物理", 3), (MeetingCount{0, 0}));
}

TEST_F(TtImport, CreatesCoursesInSafeUniqueFolders) {
    std::wstring root = dir / "课程";
    ASSERT_TRUE(db.set_setting("root_dir", u8(root)));
    // A 高等数学 folder already exists, so the course goes to 高等数学(2). It gets the term, status 进行中
    // and every category folder.
    ASSERT_TRUE(make_dirs(path_join(root, L"高等数学")));
    TermInfo term;
    term.term = "2025-2026-1";
    std::string log;
    ASSERT_TRUE(create_course(db, term, L"高等数学", log)) << log;
    EXPECT_EQ(log, "已按课表创建课程：高等数学");
    std::vector<Course> list = db.list_courses();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].term, "2025-2026-1");
    EXPECT_EQ(list[0].status, "进行中");
    std::wstring folder = path_join(root, L"高等数学(2)");
    EXPECT_EQ(u16(list[0].root_path), folder);
    for (const std::string& cat : category_list()) EXPECT_TRUE(dir_exists(path_join(folder, u16(cat)))) << cat;

    // A name from a sheet cannot lead the folder out of the course root.
    ASSERT_TRUE(create_course(db, term, L"..\\..\\逃逸/课", log)) << log;
    list = db.list_courses();
    ASSERT_EQ(list.size(), 2u);
    // The second course's folder sits directly in the root.
    EXPECT_EQ(path_parent(u16(list[1].root_path)), root);

    // The trigger makes add_course fail; the log carries the [课表] prefix and the database's
    // message.
    ASSERT_TRUE(db.exec("CREATE TRIGGER refuse BEFORE INSERT ON courses "
                        "BEGIN SELECT RAISE(ABORT, '不行'); END;"));
    EXPECT_FALSE(create_course(db, term, L"物理", log));
    EXPECT_EQ(log, "[课表] 创建课程失败：add_course: 不行");

    testkit::write(dir / "file", "x");
    // With the root pointing at a plain file no folder can be made, and the log names the path
    // that failed.
    ASSERT_TRUE(db.set_setting("root_dir", u8(dir / "file")));
    EXPECT_FALSE(create_course(db, term, L"化学", log));
    EXPECT_EQ(log, "[课表] 建不出目录：" + u8(path_join(dir / "file", L"化学")));
}

// A stop (the window closing, Ctrl+C in qf) ends the import before anything
// is stored.
TEST_F(TtImport, StopRequestLeavesTheStoredTimetable) {
    // A stop set before the call ends the import with kImportStopped and leaves the old entry.
    // Clearing the flag lets the same import run.
    ASSERT_TRUE(db.tt_replace_entries({entry(1, 1, "旧课")}));
    std::atomic<bool> stop{true};
    ImportResult r;
    std::string err;
    EXPECT_FALSE(import_timetable(db, testkit::fixture("timetable/personal.xls"), r, err, &stop));
    EXPECT_EQ(err, kImportStopped);
    ASSERT_EQ(db.tt_list_entries().size(), 1u);
    EXPECT_EQ(db.tt_list_entries()[0].name, "旧课");
    stop = false;
    EXPECT_TRUE(import_timetable(db, testkit::fixture("timetable/personal.xls"), r, err, &stop)) << err;
}

// A stop raised from another thread while a long timetable is read, or while
// its grid is parsed, ends the work within a step: the import reads no
// entries from what it had.
TEST_F(TtImport, StopFromAnotherThreadEndsTheReadingEarly) {
    const char* days[] = {"星期一", "星期二", "星期三", "星期四", "星期五", "星期六", "星期日"};
    auto text_cell = [](const std::string& text) {
        return "<c t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
    };
    // An inline-string sheet: a header row of 节次 and seven weekdays, then 480 rows cycling through
    // 12 periods, each cell a course name of over 5000 characters with teacher and weeks, so
    // reading and parsing run long enough for a stop to land partway.
    std::string xml = "<row>" + text_cell("节次");
    for (const char* d : days) xml += text_cell(d);
    xml += "</row>";
    const std::string course = "高等数学" + std::string(5000, 'x') + "\n张三\n1-16周";
    for (int r = 0; r < 480; ++r) {
        xml += "<row>" + text_cell("第" + std::to_string(r % 12 + 1) + "节");
        for (int d = 0; d < 7; ++d) xml += text_cell(course);
        xml += "</row>";
    }
    // The sheet is stored deflated, zip method 8.
    const std::string zip = zipbuild::build({{"xl/worksheets/sheet1.xml", zipbuild::raw_deflate(xml), 8}});
    const std::wstring path = dir / "long.xlsx";
    testkit::write(path, zip);

    ImportResult r;
    std::string err;
    // Without a stop, all 480 × 7 = 3360 entries are read.
    ASSERT_TRUE(read_timetable(path, r, err)) << err;
    EXPECT_EQ(r.entries.size(), 480u * 7);
    bool read = true;
    // A stop during read_timetable makes it return false, with the read-error prefix followed by
    // xls::kStopped.
    testkit::expect_stop_lands([&](Work& work) { read = read_timetable(path, r, err, work); });
    EXPECT_FALSE(read);
    EXPECT_EQ(err, "无法读取课表文件：" + std::string(xls::kStopped));

    xls::Sheet sheet;
    ASSERT_TRUE(xls::read_first_sheet(path, sheet, err)) << err;
    std::wstring parse_err;
    // Parsing a sheet that was already read, under a stop, ends with fewer than 3360 entries.
    testkit::expect_stop_lands([&](Work& work) { parse_sheet(sheet, r, parse_err, &work); });
    EXPECT_LT(r.entries.size(), 480u * 7);
}
