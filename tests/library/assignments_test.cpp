/*
 * Tests assignment records: storing and listing them in the database, finding which numbered
 * assignments of a course are missing by record or by homework file name, parsing a typed line
 * into an Assignment, saving it with the course's expected count, and the text summary. The
 * Assignments fixture builds on LibraryEnv, whose db and make_course the tests use. It adds
 * helpers that insert a record or a file in the homework category.
 */
#include "library_env.h"

#include "core/utf.h"
#include "library/assignments.h"

namespace {

struct Assignments : LibraryEnv {
    // The returned copy carries the id set by add_assignment, which a later update_assignment
    // needs.
    Assignment add(int64_t course_id, int seq, const std::string& status, const std::string& due = "") {
        Assignment a;
        a.course_id = course_id;
        a.seq = seq;
        a.title = "作业";
        a.due_date = due;
        a.status = status;
        EXPECT_TRUE(db.add_assignment(a)) << db.err.str();
        return a;
    }
    void homework_file(const Course& c, const std::string& name) {
        FileRow f;
        f.course_id = c.id;
        f.rel_path = "作业\\" + name;
        f.name = name;
        f.category = "作业";
        ASSERT_TRUE(db.upsert_file(f));
    }
};

}  // namespace

TEST_F(Assignments, StoreAddsUpdatesAndListsBySeq) {
    Course a = make_course("A");
    Course b = make_course("B");
    Assignment a3 = add(a.id, 3, "未开始", "2026-10-12");
    add(a.id, 1, "已提交");
    add(b.id, 2, "未开始");
    EXPECT_GT(a3.id, 0);
    // Records are listed by seq, so the seq-3 record, added first, comes second.
    std::vector<Assignment> list = db.list_assignments(a.id);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].seq, 1);
    EXPECT_EQ(list[1].due_date, "2026-10-12");
    // Course id 0 lists the assignments of every course.
    EXPECT_EQ(db.list_assignments(0).size(), 3u);

    a3.title = "实验报告";
    a3.status = "已批改";
    a3.note = "n";
    a3.linked_file_id = 7;
    ASSERT_TRUE(db.update_assignment(a3));
    Assignment got = db.list_assignments(a.id)[1];
    EXPECT_EQ(got.title, "实验报告");
    EXPECT_EQ(got.status, "已批改");
    EXPECT_EQ(got.note, "n");
    EXPECT_EQ(got.linked_file_id, 7);

    // Deleting a course also removes its assignments, leaving only course B's one.
    ASSERT_TRUE(db.delete_course(a.id));
    EXPECT_EQ(db.list_assignments(0).size(), 1u);
    db.close();
    Assignment x;
    // After close every call fails and leaves an error in db.err, prefixed with the call's name.
    EXPECT_FALSE(db.add_assignment(x));
    EXPECT_EQ(db.err.str(), "add_assignment: 数据库未打开");
    EXPECT_TRUE(db.list_assignments(0).empty());
    EXPECT_EQ(db.err.str(), "list_assignments: 数据库未打开");
}

TEST(ChineseNumber, Table) {
    struct Case {
        int n;
        const char* want;
    } cases[] = {{1, "一"}, {9, "九"}, {10, "十"}, {11, "十一"}, {15, "十五"}, {20, "二十"},
                 {21, "二十一"}, {99, "九十九"}, {100, "100"}};
    // Numbers 10 to 19 start with 十 alone, and 100 falls back to decimal digits.
    for (const Case& c : cases) EXPECT_EQ(chinese_number(c.n), c.want) << c.n;
}

TEST_F(Assignments, MissingNumbersByRecordOrHomeworkFile) {
    Course c = make_course("C");
    c.hw_count = 3;
    add(c.id, 1, "已提交");
    add(c.id, 2, "未开始");
    homework_file(c, "第三次作业.docx");
    // 1 is covered by its record with status 已提交, and 3 is covered by the file name. The record
    // for 2 with status 未开始 doesn't cover it, so 2 stays missing until Lab2.pdf names it.
    EXPECT_EQ(missing_assignments(db, c), (std::vector<int>{2}));
    homework_file(c, "Lab2.pdf");
    EXPECT_TRUE(missing_assignments(db, c).empty());

    c.hw_count = 0;
    // An expected count of 0 means nothing can be missing.
    EXPECT_TRUE(missing_assignments(db, c).empty());
}

TEST_F(Assignments, FileNamePatternsAndDigitBoundary) {
    Course c = make_course("D");
    c.hw_count = 12;
    homework_file(c, "HW12.pdf");       // 12, not 1
    homework_file(c, "hw3_v2.docx");    // 3
    homework_file(c, "作业十一.docx");   // 10 and 11
    homework_file(c, "实验五.doc");      // 5
    homework_file(c, "第7次.zip");       // 7
    homework_file(c, "作业4a.txt");      // 4
    // The files cover 3, 4, 5, 7, 10, 11 and 12, which leaves 1, 2, 6, 8 and 9 of 1 to 12.
    EXPECT_EQ(missing_assignments(db, c), (std::vector<int>{1, 2, 6, 8, 9}));

    // Only the homework category counts.
    FileRow other;
    other.course_id = c.id;
    other.rel_path = "课件\\hw1.pdf";
    other.name = "hw1.pdf";
    other.category = "课件";
    ASSERT_TRUE(db.upsert_file(other));
    // hw1.pdf is in another category, so 1 is still missing.
    EXPECT_EQ(missing_assignments(db, c).front(), 1);
}

TEST(AssignmentInput, Parsing) {
    struct Case {
        const wchar_t* line;
        bool ok;
        int seq;
        const char* title;
        const char* due;
        const char* status;
    } cases[] = {
        {L"3 实验报告 2026-10-12", true, 3, "实验报告", "2026-10-12", "未开始"},
        {L"3", true, 3, "作业", "", "未开始"},
        {L"x 报告", true, 0, "报告", "", "未开始"},
        {L"  5\t论文  2026-1-1 已提交 多余", true, 5, "论文", "2026-1-1", "已提交"},
        {L"3\u3000实验报告", true, 3, "作业", "", "未开始"},
        {L"   ", false, 0, "", "", ""},
        {L"\u3000", false, 0, "", "", ""},
    };
    // Per the table: fields split on ASCII blanks, and a first word that isn't a number leaves seq
    // 0 and becomes the title. Missing fields take defaults, and words after the status are
    // dropped. U+3000 doesn't split fields, so "3" then U+3000 keeps the default title. An
    // all-blank line is rejected.
    for (const Case& c : cases) {
        Assignment a;
        ASSERT_EQ(parse_assignment_input(c.line, 9, a), c.ok) << u8(c.line);
        if (!c.ok) continue;
        EXPECT_EQ(a.course_id, 9);
        EXPECT_EQ(a.seq, c.seq) << u8(c.line);
        EXPECT_EQ(a.title, c.title) << u8(c.line);
        EXPECT_EQ(a.due_date, c.due) << u8(c.line);
        EXPECT_EQ(a.status, c.status) << u8(c.line);
    }
}

TEST_F(Assignments, SaveOverwritesSameNumberAndRaisesTheCount) {
    Course c = make_course("E");
    c.hw_count = 10;
    db.update_course(c);
    Assignment a;
    // Number 12 is above the expected 10, so the save raises hw_count in both the passed Course
    // and the stored row.
    parse_assignment_input(L"12 大作业 2026-12-01", c.id, a);
    EXPECT_EQ(save_assignment(db, c, a), "已保存作业记录：第 12 次 · 大作业");
    EXPECT_EQ(c.hw_count, 12);
    EXPECT_EQ(db.get_course(c.id).hw_count, 12);

    // Saving number 12 again replaces the record rather than adding a second one.
    parse_assignment_input(L"12 期末大作业 2026-12-20 进行中", c.id, a);
    save_assignment(db, c, a);
    std::vector<Assignment> list = db.list_assignments(c.id);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].title, "期末大作业");
    EXPECT_EQ(list[0].status, "进行中");
}

// "99999999999 期中" once set the count to INT_MAX and every view counted to it.
TEST_F(Assignments, ExpectedCountIsBoundedWhereverItComesFrom) {
    Course c = make_course("G");
    Assignment a;
    // The 11-digit number is beyond int; saving still leaves hw_count at kMaxHwCount.
    ASSERT_TRUE(parse_assignment_input(L"99999999999 期中", c.id, a));
    save_assignment(db, c, a);
    EXPECT_EQ(c.hw_count, kMaxHwCount);
    EXPECT_EQ(db.get_course(c.id).hw_count, kMaxHwCount);

    c.hw_count = 2147483647;  // a record that never went through the store
    // A count set directly on the Course is capped as well, so the list runs from 1 to
    // kMaxHwCount.
    std::vector<int> missing = missing_assignments(db, c);
    ASSERT_EQ(missing.size(), static_cast<size_t>(kMaxHwCount));
    EXPECT_EQ(missing.back(), kMaxHwCount);
}

TEST_F(Assignments, ListText) {
    Course c = make_course("F");
    c.hw_count = 3;
    // Lines end in CRLF, and with no records every number from 1 to hw_count is listed as missing.
    EXPECT_EQ(assignments_text(db, c),
              "课程：F ｜ 预期作业次数：3\r\n\r\n（暂无作业记录）\r\n缺失项：第 1 次、第 2 次、第 3 次"
              "\r\n\r\n—— 在下方输入「序号 标题 截止日期 状态」，留空则仅查看。");
    Assignment a = add(c.id, 2, "已提交", "2026-01-15");
    add(c.id, 1, "进行中");
    // Records print by seq even though 2 was added first. With both numbers recorded and a count
    // of 2, no missing line appears, and an empty due date shows as —.
    c.hw_count = 2;
    EXPECT_EQ(assignments_text(db, c),
              "课程：F ｜ 预期作业次数：2\r\n\r\n"
              "[1] 第 1 次 ｜ 作业 ｜ 截止 — ｜ 状态：进行中\r\n"
              "[2] 第 2 次 ｜ 作业 ｜ 截止 2026-01-15 ｜ 状态：已提交\r\n"
              "\r\n\r\n—— 在下方输入「序号 标题 截止日期 状态」，留空则仅查看。");
}
