// The timetable tables (tt_slots, tt_entries) and the term settings. Savers
// replace a whole table inside one transaction, so a failed save leaves the
// previous contents in place.
#include <climits>
#include <cstdlib>

#include <sqlite3.h>

#include "store/db.h"
#include "store/stmt.h"

namespace {

// The statements run in array order, each with IF NOT EXISTS, so running them before every save
// changes nothing once the tables exist. The (day, slot) index covers the leading columns of the
// ORDER BY in tt_list_entries.
const char* const kSql[] = {
    "CREATE TABLE IF NOT EXISTS tt_slots (slot INTEGER PRIMARY KEY, name TEXT DEFAULT '', "
    "start TEXT DEFAULT '', end TEXT DEFAULT '');",
    "CREATE TABLE IF NOT EXISTS tt_entries (id INTEGER PRIMARY KEY AUTOINCREMENT, day INTEGER "
    "DEFAULT 0, slot INTEGER DEFAULT 0, name TEXT DEFAULT '', teacher TEXT DEFAULT '', place TEXT "
    "DEFAULT '', weeks TEXT DEFAULT '', week_bits INTEGER DEFAULT 0, note TEXT DEFAULT '');",
    "CREATE INDEX IF NOT EXISTS idx_tt_day ON tt_entries(day, slot);",
};

// Rolls back after a failure whose text is already in err; the rollback's own
// outcome must not replace the reason the caller shows.
void rollback_keeping_err(Database& db) {
    // The message is copied out first because exec can overwrite err when the ROLLBACK itself
    // fails.
    std::string reason = db.err.str();
    db.exec("ROLLBACK;");
    db.err = reason;
}

// DELETE then INSERT of every row in one transaction. `bind_row` binds row i
// of the `count` rows to the insert statement.
template <typename BindRow>
bool replace_table(Database& db, const std::string& op, const char* del, const char* ins,
                   size_t count, BindRow bind_row) {
    // BEGIN IMMEDIATE takes SQLite's write lock at once, so a competing writer makes the save fail
    // here, before the DELETE, rather than partway through.
    if (!db.exec("BEGIN IMMEDIATE;")) {
        // The suffix tells which step failed: op "tt_save_slots" gives "tt_save_slots(begin)".
        db.set_err((op + "(begin)").c_str());
        return false;
    }
    if (!db.exec(del)) {
        db.set_err(op.c_str());
        rollback_keeping_err(db);
        return false;
    }
    // The insert is prepared once and reused for every row. If preparing fails, the DELETE has
    // already run inside the transaction, so the rollback brings the old rows back.
    Stmt st(db.db, ins);
    if (!st.ok()) {
        db.set_err(op.c_str());
        rollback_keeping_err(db);
        return false;
    }
    bool ok = true;
    // The loop keeps going after a failed step, but the ok guard means only the first failure's
    // message is kept. Example: with 5 rows and row 2 failing, err describes row 2, rows 3 and 4
    // are still stepped, and the rollback then restores the old table.
    for (size_t i = 0; i < count; i++) {
        bind_row(st, i);
        if (st.step() != SQLITE_DONE && ok) {
            db.set_err(op.c_str());
            ok = false;
        }
        // Stmt::reset also clears the bindings, so a bind_row that skips a parameter stores NULL
        // instead of the previous row's value.
        st.reset();
    }
    // The statement is finalised here, before COMMIT or ROLLBACK. The destructor's later finalize
    // then gets a null handle, which sqlite3_finalize ignores.
    st.finalize();
    if (!ok) {
        rollback_keeping_err(db);
        return false;
    }
    // The transaction may still be open after a failed COMMIT, so a rollback is still attempted to
    // keep the previous contents.
    if (!db.exec("COMMIT;")) {
        db.set_err((op + "(commit)").c_str());
        rollback_keeping_err(db);
        return false;
    }
    return true;
}

// strtol reads only the leading digits and gives 0 for text with no number. Examples: "12x" gives
// 12, "abc" gives 0, and "99999999999" clamps to INT_MAX where long is 64-bit.
int int_setting(const std::string& text) {
    long v = std::strtol(text.c_str(), nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

}  // namespace

// Returns false when there is no connection, and stops at the first failing statement. Tables that
// already exist are left as they are.
bool Database::tt_ensure_tables() {
    if (!db) return false;
    bool ok = true;
    for (const char* sql : kSql) {
        ok = exec(sql);
        if (!ok) break;
    }
    return ok;
}

// The whole table is replaced, so any slot missing from the vector is deleted. An empty vector
// leaves tt_slots empty and returns true.
bool Database::tt_save_slots(const std::vector<tt::TimeSlot>& slots) {
    if (!db) return false;
    if (!tt_ensure_tables()) return false;
    return replace_table(*this, "tt_save_slots", "DELETE FROM tt_slots;",
                         "INSERT INTO tt_slots(slot,name,start,end) VALUES(?,?,?,?);", slots.size(),
                         [&](Stmt& st, size_t i) {
                             const tt::TimeSlot& s = slots[i];
                             st.bind_int(1, s.slot);
                             st.bind(2, s.name);
                             st.bind(3, s.start);
                             st.bind(4, s.end);
                         });
}

// Like tt_save_slots: tt_ensure_tables first, so a fresh database works, then the table is swapped
// wholesale inside one transaction.
bool Database::tt_replace_entries(const std::vector<tt::Entry>& entries) {
    if (!db) return false;
    if (!tt_ensure_tables()) return false;
    return replace_table(
        *this, "tt_replace_entries", "DELETE FROM tt_entries;",
        "INSERT INTO tt_entries(day,slot,name,teacher,place,weeks,week_bits,note) "
        "VALUES(?,?,?,?,?,?,?,?);",
        entries.size(), [&](Stmt& st, size_t i) {
            const tt::Entry& e = entries[i];
            st.bind_int(1, e.day);
            st.bind_int(2, e.slot);
            st.bind(3, e.name);
            st.bind(4, e.teacher);
            st.bind(5, e.place);
            st.bind(6, e.weeks);
            // The unsigned 32-bit mask is widened before binding, so a high bit stays positive.
            // Example: 0x80000000 is stored as 2147483648, not as a negative int. The cast at 184
            // reverses this.
            st.bind_int64(7, static_cast<int64_t>(e.week_bits));
            st.bind(8, e.note);
        });
}

// This does not create the table and uses no transaction. If tt_entries does not exist yet, exec
// fails and false is returned.
bool Database::tt_clear_entries() {
    if (!db) return false;
    return exec("DELETE FROM tt_entries;");
}

// set_setting comes first in each && so every setting is written even after an earlier one fails.
// A partial save is therefore possible, and it reports false.
bool Database::tt_save_term(const tt::TermInfo& term) {
    bool ok = set_setting("tt_term", term.term);
    ok = set_setting("tt_start", term.start) && ok;
    ok = set_setting("tt_weeks", std::to_string(term.weeks)) && ok;
    ok = set_setting("tt_class", term.class_name) && ok;
    ok = set_setting("tt_major", term.major) && ok;
    ok = set_setting("tt_college", term.college) && ok;
    return ok;
}

// Weeks falls back to 20 when the stored value is missing, zero, negative or not a number.
// Examples: "0" gives 20, "-3" gives 20, "abc" parses to 0 and gives 20.
tt::TermInfo Database::tt_term() {
    tt::TermInfo t;
    t.term = get_setting("tt_term", "");
    t.start = get_setting("tt_start", "");
    t.weeks = int_setting(get_setting("tt_weeks", "20"));
    if (t.weeks <= 0) t.weeks = 20;
    t.class_name = get_setting("tt_class", "");
    t.major = get_setting("tt_major", "");
    t.college = get_setting("tt_college", "");
    return t;
}

std::vector<tt::TimeSlot> Database::tt_list_slots() {
    std::vector<tt::TimeSlot> out;
    // If the table does not exist, preparing fails and an empty list is returned, the same as for
    // an empty table.
    Stmt st(db, "SELECT slot,name,start,end FROM tt_slots ORDER BY slot;");
    if (!st.ok()) return out;
    while (st.step() == SQLITE_ROW) {
        tt::TimeSlot s;
        s.slot = st.integer(0);
        s.name = st.text(1);
        s.start = st.text(2);
        s.end = st.text(3);
        out.push_back(s);
    }
    return out;
}

std::vector<tt::Entry> Database::tt_list_entries() {
    std::vector<tt::Entry> out;
    Stmt st(db,
            "SELECT id,day,slot,name,teacher,place,weeks,week_bits,note FROM tt_entries "
            "ORDER BY day, slot, name;");
    if (!st.ok()) return out;
    while (st.step() == SQLITE_ROW) {
        tt::Entry e;
        e.id = st.int64(0);
        e.day = st.integer(1);
        e.slot = st.integer(2);
        e.name = st.text(3);
        e.teacher = st.text(4);
        e.place = st.text(5);
        e.weeks = st.text(6);
        e.week_bits = static_cast<uint32_t>(st.int64(7));
        e.note = st.text(8);
        out.push_back(e);
    }
    return out;
}
