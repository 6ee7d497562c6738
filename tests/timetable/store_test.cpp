/*
 * Checks the timetable part of Database against a fresh file per test. Entries are replaced as a
 * whole and listed back sorted, with new ids each time. Slot and entry saves fail without changing
 * the stored rows, and saves recreate dropped tables. Term facts are kept as settings, with a
 * weeks default of 20. A closed database refuses writes and reads as empty.
 */
#include <gtest/gtest.h>

#include "common/testkit.h"
#include "store/db.h"

using tt::Entry;
using tt::TimeSlot;

namespace {

// Each test gets its own temporary directory, so ids and tables start empty. SetUp stops the test
// if the file cannot be opened, and prints the database's error text.
struct TtStore : ::testing::Test {
    testkit::TempDir dir;
    Database db;
    void SetUp() override { ASSERT_TRUE(db.open(dir / "quillfolio.db")) << db.err.str(); }
};

// Fills teacher, place, weeks and note with fixed values, so the round trip can check every text
// column. Only day, slot, name and the week mask vary.
Entry entry(int day, int slot, const std::string& name, uint32_t bits = 0) {
    Entry e;
    e.day = day;
    e.slot = slot;
    e.name = name;
    e.teacher = "张三";
    e.place = "教一-201";
    e.weeks = "1-16";
    e.week_bits = bits;
    e.note = "备注";
    return e;
}

}  // namespace

// The listing is sorted by day, then slot, then name, whatever the input order. So (0,0) comes
// first, the two (1,1) rows follow as "a" then "b", and (2,1) comes last.
TEST_F(TtStore, EntriesRoundTripInOrderWithFreshIds) {
    std::vector<Entry> list = {entry(2, 1, "b"), entry(1, 3, "x", 0x3FFFFFFFu), entry(1, 1, "b"),
                               entry(1, 1, "a"), entry(0, 0, "无时段")};
    ASSERT_TRUE(db.tt_replace_entries(list)) << db.err.str();
    std::vector<Entry> got = db.tt_list_entries();
    ASSERT_EQ(got.size(), 5u);
    const char* order[] = {"无时段", "a", "b", "x", "b"};
    for (size_t i = 0; i < got.size(); i++) EXPECT_EQ(got[i].name, order[i]);
    // 0x3FFFFFFF sets bits 0..29, one for each of weeks 1-30, and must come back unchanged.
    EXPECT_EQ(got[3].week_bits, 1073741823u);
    EXPECT_EQ(got[1].teacher, "张三");
    EXPECT_EQ(got[1].place, "教一-201");
    EXPECT_EQ(got[1].weeks, "1-16");
    EXPECT_EQ(got[1].note, "备注");

    // A rewrite replaces every row and never reuses an id.
    std::vector<Entry> three = {entry(1, 1, "a"), entry(1, 2, "b"), entry(1, 3, "c")};
    ASSERT_TRUE(db.tt_replace_entries(three));
    ASSERT_TRUE(db.tt_replace_entries(three));
    got = db.tt_list_entries();
    ASSERT_EQ(got.size(), 3u);
    // The first save used ids 1-5 and the second used 6-8, so the third save's rows are 9, 10 and
    // 11.
    EXPECT_EQ(got[0].id, 9);
    EXPECT_EQ(got[2].id, 11);
}

TEST_F(TtStore, FailedSavesKeepThePreviousTables) {
    std::vector<TimeSlot> slots = {{1, "第一大节", "08:00", "09:40"}, {2, "第二大节", "10:00", "11:40"}};
    ASSERT_TRUE(db.tt_save_slots(slots));
    // Two slots share number 3, so the second insert breaks uniqueness and the whole save fails.
    std::vector<TimeSlot> twice = {{3, "x", "", ""}, {3, "y", "", ""}};
    EXPECT_FALSE(db.tt_save_slots(twice));
    // The reason is SQLite's, not the text of the rollback that followed it.
    EXPECT_NE(db.err.str().find("tt_save_slots: UNIQUE"), std::string::npos) << db.err.str();
    std::vector<TimeSlot> got = db.tt_list_slots();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].name, "第二大节");
    EXPECT_EQ(got[1].end, "11:40");

    ASSERT_TRUE(db.tt_replace_entries({entry(1, 1, "old")}));
    // The trigger aborts only the row named 坏. Because the first row of the same save was already
    // inserted, "old" surviving shows the replace is all or nothing.
    ASSERT_TRUE(db.exec("CREATE TRIGGER refuse BEFORE INSERT ON tt_entries WHEN NEW.name='坏' "
                        "BEGIN SELECT RAISE(ABORT, '拒绝写入'); END;"));
    EXPECT_FALSE(db.tt_replace_entries({entry(1, 1, "new"), entry(1, 2, "坏")}));
    // The error is the method name followed by the trigger's RAISE message.
    EXPECT_EQ(db.err.str(), "tt_replace_entries: 拒绝写入");
    ASSERT_EQ(db.tt_list_entries().size(), 1u);
    EXPECT_EQ(db.tt_list_entries()[0].name, "old");
}

TEST_F(TtStore, SavingRecreatesMissingTables) {
    // With both tables gone, listing returns empty rather than failing. The saves that follow must
    // create the tables again.
    ASSERT_TRUE(db.exec("DROP TABLE tt_slots; DROP TABLE tt_entries;"));
    EXPECT_TRUE(db.tt_list_entries().empty());
    ASSERT_TRUE(db.tt_save_slots({{1, "a", "08:00", "09:00"}})) << db.err.str();
    ASSERT_TRUE(db.tt_replace_entries({entry(1, 1, "a")})) << db.err.str();
    EXPECT_EQ(db.tt_list_slots().size(), 1u);
    EXPECT_EQ(db.tt_list_entries().size(), 1u);
    // Saving an empty slot list is allowed and leaves no slots.
    ASSERT_TRUE(db.tt_save_slots({}));
    EXPECT_TRUE(db.tt_list_slots().empty());
}

TEST_F(TtStore, TermSettings) {
    // With nothing saved, the text fields read as empty and the week count reads as 20.
    tt::TermInfo fresh = db.tt_term();
    EXPECT_EQ(fresh.term, "");
    EXPECT_EQ(fresh.start, "");
    EXPECT_EQ(fresh.weeks, 20);

    // Fields in order: term, start, weeks, class_name, major, college. The week count is stored as
    // the setting "tt_weeks".
    tt::TermInfo t{"2025-2026-1", "2025-9-1", 18, "软件2301", "软件工程", "计算机学院"};
    ASSERT_TRUE(db.tt_save_term(t));
    tt::TermInfo got = db.tt_term();
    EXPECT_EQ(got.term, t.term);
    EXPECT_EQ(got.start, t.start);
    EXPECT_EQ(got.weeks, 18);
    EXPECT_EQ(got.class_name, t.class_name);
    EXPECT_EQ(got.major, t.major);
    EXPECT_EQ(got.college, t.college);
    EXPECT_EQ(db.get_setting("tt_weeks", ""), "18");

    // A negative count is stored as written but read back as the default 20. A non-numeric setting
    // reads back as 20 as well.
    t.weeks = -3;
    ASSERT_TRUE(db.tt_save_term(t));
    EXPECT_EQ(db.get_setting("tt_weeks", ""), "-3");
    EXPECT_EQ(db.tt_term().weeks, 20);
    db.set_setting("tt_weeks", "abc");
    EXPECT_EQ(db.tt_term().weeks, 20);
}

TEST_F(TtStore, ClearAndClosed) {
    ASSERT_TRUE(db.tt_save_slots({{1, "a", "08:00", "09:00"}}));
    ASSERT_TRUE(db.tt_replace_entries({entry(1, 1, "a")}));
    ASSERT_TRUE(db.tt_save_term({"T", "2025-09-01", 20, "", "", ""}));
    // Clearing removes only entries; slots and the term start stay.
    EXPECT_TRUE(db.tt_clear_entries());
    EXPECT_TRUE(db.tt_list_entries().empty());
    EXPECT_EQ(db.tt_list_slots().size(), 1u);
    EXPECT_EQ(db.tt_term().start, "2025-09-01");

    // After close, every write returns false, the lists are empty and the term has its default
    // week count.
    db.close();
    EXPECT_FALSE(db.tt_ensure_tables());
    EXPECT_FALSE(db.tt_replace_entries({entry(1, 1, "a")}));
    EXPECT_FALSE(db.tt_save_slots({}));
    EXPECT_FALSE(db.tt_clear_entries());
    EXPECT_TRUE(db.tt_list_entries().empty());
    EXPECT_TRUE(db.tt_list_slots().empty());
    EXPECT_EQ(db.tt_term().weeks, 20);
}
