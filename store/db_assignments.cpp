// Assignment records and the grouping of files with identical content.
#include <string>
#include <vector>

#include "store/db.h"
#include "store/rows.h"
#include "store/stmt.h"

namespace {

// Reads the columns in the order of the SELECT in list_assignments (id, course_id, seq, title,
// due_date, status, note, linked_file_id), so a change to that column list must be mirrored here.
Assignment read_assignment(const Stmt& st) {
    Assignment a;
    a.id = st.int64(0);
    a.course_id = st.int64(1);
    a.seq = st.integer(2);
    a.title = st.text(3);
    a.due_date = st.text(4);
    a.status = st.text(5);
    a.note = st.text(6);
    a.linked_file_id = st.int64(7);
    return a;
}

// Adds the clause with the id appended only for a positive id, so zero or a negative id means no
// course restriction; for example 7 with " WHERE course_id=" gives " WHERE course_id=7".
std::string course_filter(int64_t course_id, const char* clause) {
    return course_id > 0 ? clause + std::to_string(course_id) : std::string();
}

}  // namespace

bool Database::add_assignment(Assignment& a) {
    Stmt st(db,
            "INSERT INTO assignments(course_id,seq,title,due_date,status,note,linked_file_id) "
            "VALUES(?,?,?,?,?,?,?);");
    if (!st.ok()) {
        set_err("add_assignment");
        return false;
    }
    st.bind_int64(1, a.course_id);
    st.bind_int(2, a.seq);
    st.bind(3, a.title);
    st.bind(4, a.due_date);
    st.bind(5, a.status);
    st.bind(6, a.note);
    st.bind_int64(7, a.linked_file_id);
    if (!step_done(st, "add_assignment")) return false;
    // The new row's id is written back into the caller's record, which is why the record is taken
    // by non-const reference.
    a.id = sqlite3_last_insert_rowid(db);
    return true;
}

// Rows are matched by a.id, and course_id is not in the SET list, so this never moves an
// assignment to another course.
bool Database::update_assignment(const Assignment& a) {
    Stmt st(db,
            "UPDATE assignments SET seq=?,title=?,due_date=?,status=?,note=?,linked_file_id=? "
            "WHERE id=?;");
    if (!st.ok()) {
        set_err("update_assignment");
        return false;
    }
    st.bind_int(1, a.seq);
    st.bind(2, a.title);
    st.bind(3, a.due_date);
    st.bind(4, a.status);
    st.bind(5, a.note);
    st.bind_int64(6, a.linked_file_id);
    st.bind_int64(7, a.id);
    return step_done(st, "update_assignment");
}

std::vector<Assignment> Database::list_assignments(int64_t course_id) {
    std::vector<Assignment> out;
    Stmt st(db, "SELECT id,course_id,seq,title,due_date,status,note,linked_file_id FROM assignments" +
                    course_filter(course_id, " WHERE course_id=") + " ORDER BY seq, id;");
    if (!st.ok()) {
        set_err("list_assignments");
        return out;
    }
    while (st.step() == SQLITE_ROW) out.push_back(read_assignment(st));
    return out;
}

std::vector<DuplicateGroup> Database::find_duplicates(int64_t course_id) {
    std::vector<DuplicateGroup> groups;
    const std::string filter = course_filter(course_id, " AND course_id=");
    // Equal content means an equal digest and an equal size above zero.
    std::vector<std::pair<std::string, int64_t>> digests;
    {
        // Finds each digest and size pair held by more than one file, most-shared first and at
        // most 200 of them; empty digests and zero sizes are left out so that unhashed or empty
        // files never form a group.
        Stmt st(db, "SELECT sha256, size FROM files WHERE sha256<>'' AND size>0" + filter +
                        " GROUP BY sha256, size HAVING COUNT(*)>1 ORDER BY COUNT(*) DESC LIMIT 200;");
        if (!st.ok()) {
            set_err("find_duplicates");
            return groups;
        }
        while (st.step() == SQLITE_ROW) digests.emplace_back(st.text(0), st.int64(1));
    }
    for (const auto& [digest, size] : digests) {
        // Each group's full file rows are fetched under the same course filter, sorted by course
        // and then path.
        Stmt st(db, std::string(kFileCols) + " WHERE sha256=? AND size=?" + filter + " ORDER BY course_id, rel_path;");
        // A group whose statement fails to prepare is skipped, and the remaining groups are still
        // listed.
        if (!st.ok()) continue;
        st.bind(1, digest);
        st.bind_int64(2, size);
        DuplicateGroup g;
        g.sha256 = digest;
        while (st.step() == SQLITE_ROW) g.files.push_back(read_file_row(st));
        // Only groups that still return two or more rows are kept.
        if (g.files.size() < 2) continue;
        // Every file in the group matched size=?, so the first row's size stands for all of them.
        g.size = static_cast<uint64_t>(g.files[0].size);
        groups.push_back(std::move(g));
    }
    return groups;
}
