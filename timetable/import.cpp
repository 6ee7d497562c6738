/*
 * Reads a timetable spreadsheet into an ImportResult and merges it with what the database already
 * holds. Sheet values win, except empty ones and the week count, and the merged term, entries and
 * periods are then written. Cancellation travels through a Work object that both reading steps
 * check. The remaining functions build the report, log lines and question texts, and match
 * timetable names to existing courses by substring to count missing courses and meetings, or to
 * create a course with its folder.
 */
#include "timetable/import.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "timetable/dates.h"

#include "core/utf.h"
#include "library/course_folder.h"
#include "timetable/weeks.h"

namespace tt {

namespace {

// How many warnings, check names and question names are listed before the list ends with an
// ellipsis or "等".
constexpr size_t kReportWarnings = 5;
constexpr size_t kCheckNames = 8;
constexpr size_t kQuestionNames = 10;

}  // namespace

TermInfo merge_term(const TermInfo& sheet, const TermInfo& stored) {
    TermInfo t = sheet;
    // Each empty sheet field falls back to the stored value, so an import never clears what the
    // user set.
    if (t.start.empty()) t.start = stored.start;
    // A sheet never states the number of weeks (its 20 is a default), so a
    // stored count stays, as the start date does.
    t.weeks = stored.weeks > 0 ? stored.weeks : t.weeks > 0 ? t.weeks : 20;
    if (t.term.empty()) t.term = stored.term;
    if (t.class_name.empty()) t.class_name = stored.class_name;
    if (t.major.empty()) t.major = stored.major;
    if (t.college.empty()) t.college = stored.college;
    return t;
}

std::vector<TimeSlot> periods_from_sheet(const std::vector<TimeSlot>& sheet, const std::vector<TimeSlot>& stored) {
    bool timed = false;
    for (const TimeSlot& s : sheet) timed = timed || !s.start.empty();
    // An empty result tells import_timetable to keep the stored periods unchanged.
    if (!timed) return {};
    const std::vector<TimeSlot> defaults = default_slots();
    auto find = [](const std::vector<TimeSlot>& list, int slot) -> const TimeSlot* {
        for (const TimeSlot& s : list)
            if (s.slot == slot) return &s;
        return nullptr;
    };
    std::vector<TimeSlot> out;
    // A period without a time takes the stored period's times, then the defaults. A period found
    // in neither is dropped.
    for (TimeSlot s : sheet) {
        if (s.start.empty()) {
            const TimeSlot* known = find(stored, s.slot);
            if (!known) known = find(defaults, s.slot);
            if (!known) continue;
            s.start = known->start;
            s.end = known->end;
        }
        out.push_back(s);
    }
    // Sorted by period number, whatever order the sheet used.
    std::sort(out.begin(), out.end(), [](const TimeSlot& a, const TimeSlot& b) { return a.slot < b.slot; });
    return out;
}

bool read_timetable(const std::wstring& path, ImportResult& result, std::string& err,
                    const std::atomic<bool>* cancel) {
    Work work(cancel);
    return read_timetable(path, result, err, work);
}

bool read_timetable(const std::wstring& path, ImportResult& result, std::string& err, Work& work) {
    xls::Sheet sheet;
    std::string read_err;
    if (!xls::read_first_sheet(path, sheet, read_err, work)) {
        err = "无法读取课表文件：" + read_err;
        return false;
    }
    std::wstring parse_err;
    const bool parsed = parse_sheet(sheet, result, parse_err, &work);
    // A stop wins over a parse error, so a cancelled import reports the stop instead of a
    // partial-parse message.
    if (work.stopped()) {
        err = "无法读取课表文件：" + std::string(xls::kStopped);
        return false;
    }
    if (!parsed) {
        err = u8(parse_err);
        return false;
    }
    return true;
}

bool import_timetable(Database& db, const std::wstring& path, ImportResult& result,
                      std::string& err, const std::atomic<bool>* cancel) {
    Work work(cancel);
    auto stopped = [&] {
        if (!work.stopped()) return false;
        err = kImportStopped;
        return true;
    };
    // Checked before reading and again afterwards, so a stop at either point gives kImportStopped.
    if (stopped()) return false;
    bool read = read_timetable(path, result, err, work);
    if (stopped() || !read) return false;
    // Only the term saved to the database is merged. result.info keeps the sheet's own values for
    // import_report.
    TermInfo merged = merge_term(result.info, db.tt_term());
    result.slots = periods_from_sheet(result.slots, db.tt_list_slots());
    // The term is saved first, then the entries are replaced, then the periods are saved, and the
    // chain stops at the first failure. Periods are written only when the sheet supplied times.
    if (!db.tt_save_term(merged) || !db.tt_replace_entries(result.entries) ||
        (!result.slots.empty() && !db.tt_save_slots(result.slots))) {
        err = "写入课程表失败：" + db.err;
        return false;
    }
    return true;
}

std::wstring import_report(const ImportResult& result) {
    std::wstring text = L"导入完成：共 " + std::to_wstring(result.entries.size()) + L" 条课程记录";
    if (!result.info.term.empty()) text += L"\n学期：" + u16(result.info.term);
    if (!result.info.class_name.empty()) text += L"　班级：" + u16(result.info.class_name);
    std::wstring times;
    for (const TimeSlot& s : result.slots) {
        if (s.start.empty()) continue;
        if (!times.empty()) times += L"，";
        times += u16(s.name) + L" " + u16(s.start) + L"-" + u16(s.end);
    }
    if (!times.empty()) text += L"\n节次时间按课表设为：" + times;
    if (!result.warnings.empty()) {
        // The count covers every warning, while only the first kReportWarnings are listed.
        text += L"\n有 " + std::to_wstring(result.warnings.size()) + L" 处未能识别：";
        for (size_t i = 0; i < result.warnings.size() && i < kReportWarnings; i++)
            text += L"\n　· " + result.warnings[i].message;
        if (result.warnings.size() > kReportWarnings) text += L"\n　……";
    }
    return text;
}

std::vector<std::string> import_log_lines(const ImportResult& result) {
    std::vector<std::string> lines;
    for (const ParseWarning& w : result.warnings) lines.push_back("[课表] " + u8(w.message));
    return lines;
}

std::wstring course_check_text(const std::vector<std::wstring>& names,
                               const std::vector<std::wstring>& missing) {
    // No timetable courses means no check text at all.
    if (names.empty()) return std::wstring();
    size_t t = names.size(), m = missing.size();
    std::wstring text = L"课表里有 " + std::to_wstring(t) + L" 门课：\n　· " + std::to_wstring(t - m) +
                        L" 门在「课程资料」里已有对应课程\n";
    if (m == 0) return text + L"\n两边是对上的。";
    text += L"　· " + std::to_wstring(m) + L" 门还没有：";
    for (size_t i = 0; i < m && i < kCheckNames; i++) {
        if (i > 0) text += L"、";
        text += missing[i];
    }
    if (m > kCheckNames) text += L" 等";
    text += L"\n\n要不要把这 " + std::to_wstring(m) +
            L" 门课在「课程资料」里一起建出来？建好就能直接给它们归档文件、记作业了。";
    return text;
}

std::wstring missing_start_text(const TermInfo& stored) {
    if (!stored.start.empty()) return std::wstring();
    return L"课表里没有开学日期。请在接下来的弹窗里填上本学期第一周的任意一天"
           L"（不必是周一，比如开学报到那天就行），这样「第几周」才准。";
}

std::wstring sync_nothing_text() { return L"课表里的课在「课程资料」里都有了，不用补。"; }

std::wstring sync_question(const std::vector<std::wstring>& missing) {
    std::wstring text = L"将要创建 " + std::to_wstring(missing.size()) + L" 门课程：\n";
    for (size_t i = 0; i < missing.size() && i < kQuestionNames; i++) text += L"　· " + missing[i] + L"\n";
    if (missing.size() > kQuestionNames) text += L"　……\n";
    return text + L"\n每门课都会建好五个标准目录。继续吗？";
}

std::wstring sync_done_text(int created) {
    return L"已创建 " + std::to_wstring(created) +
           L" 门课程。\n\n现在可以在「课程资料」里给它们导入文件、记作业状态了。";
}

// Names match when either contains the other, so "高等数学" matches "高等数学A". An empty name never
// matches.
bool tt_name_match(const std::wstring& a, const std::wstring& b) {
    if (a.empty() || b.empty()) return false;
    return a.find(b) != std::wstring::npos || b.find(a) != std::wstring::npos;
}

std::vector<std::wstring> course_names(const std::vector<Entry>& entries) {
    std::vector<std::wstring> names;
    std::unordered_set<std::wstring> seen;
    for (const Entry& e : entries) {
        // Entries with no day or period are not counted as courses. Names keep their first-seen
        // order, with duplicates dropped.
        if (e.day <= 0 || e.slot <= 0) continue;
        std::wstring name = u16(e.name);
        if (seen.insert(name).second) names.push_back(std::move(name));
    }
    return names;
}

std::vector<std::wstring> missing_courses(const std::vector<Entry>& entries,
                                      const std::vector<Course>& courses) {
    return missing_names(course_names(entries), courses);
}

std::vector<std::wstring> missing_names(const std::vector<std::wstring>& names,
                                        const std::vector<Course>& courses) {
    std::vector<std::wstring> missing;
    for (const std::wstring& name : names) {
        bool found = false;
        // Each name is compared with every course, so the cost grows with the product of the two
        // list sizes.
        for (const Course& c : courses) found = found || tt_name_match(name, u16(c.name));
        if (!found) missing.push_back(name);
    }
    return missing;
}

MeetingCount meeting_count(const std::vector<Entry>& entries, const std::wstring& course, int week) {
    MeetingCount n;
    for (const Entry& e : entries) {
        // Courses are matched by the same substring rule, so one entry can count toward several
        // similar course names.
        if (e.day <= 0 || e.slot <= 0 || !tt_name_match(u16(e.name), course)) continue;
        n.total++;
        if (meets_in_week(e, week)) n.this_week++;
    }
    return n;
}

bool create_course(Database& db, const TermInfo& term, const std::wstring& name,
                   std::string& log) {
    Course c;
    c.name = u8(name);
    c.term = term.term;
    // New courses take the first status of the list.
    c.status = course_status_list().front();
    std::wstring folder;
    // Every outcome sets `log`, with either the failure or the success line.
    switch (add_course_with_folder(db, c, std::wstring(), folder)) {
    case CourseCreate::folder_failed:
        log = "[课表] 建不出目录：" + u8(folder);
        return false;
    case CourseCreate::db_failed:
        log = "[课表] 创建课程失败：" + db.err;
        return false;
    case CourseCreate::ok:
        break;
    }
    log = "已按课表创建课程：" + c.name;
    return true;
}

}  // namespace tt
