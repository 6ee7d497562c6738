/*
 * Timetable commands run on the main window's UI thread. Import runs on the worker through RunTask
 * and hands its result back by a posted closure to TtOnImported. That function refreshes the view,
 * reports, offers to create courses the timetable names, and asks for the term start. Edits and
 * deletes reload the stored entries, change that list and write it back whole with
 * tt_replace_entries; TtRefresh then reloads the shared g_ttEntries. Cell lookups use the view's
 * current week, so a cell acts on the entry meeting in that week. Settings, edit, delete and the
 * week jump check BusyGuard before opening anything.
 */
#include "shell/tt_cmds.h"

#include <commdlg.h>

#include <vector>

#include "core/dates.h"
#include "core/files.h"
#include "core/os.h"
#include "core/strings.h"
#include "core/utf.h"
#include "shell/forms.h"
#include "shell/lists.h"
#include "shell/main.h"
#include "shell/menu.h"
#include "shell/tasks.h"
#include "shell/tt_state.h"
#include "shell/ttwin.h"
#include "timetable/edit.h"
#include "timetable/ics.h"
#include "timetable/import.h"

namespace {

constexpr UINT kInfo = MB_ICONINFORMATION | MB_TOPMOST;
constexpr UINT kError = MB_ICONERROR | MB_TOPMOST;

enum : int { kCmdTtEditCell = 505, kCmdTtAddCell = 506, kCmdTtDeleteCell = 507 };

// Shows a form of the timetable module; on OK `values` holds the texts, trimmed.
bool show_tt_form(const tt::FormText& form, std::vector<std::wstring>& values) {
    std::vector<FormField> fields;
    for (const tt::FieldText& f : form.fields) {
        FormField field;
        field.label = f.label;
        field.value = f.value;
        field.options = f.options;
        field.read_only = f.read_only;
        fields.push_back(field);
    }
    if (!ShowForm(g_hwnd, form.title, fields, form.width)) return false;
    values.clear();
    for (const FormField& f : fields) values.push_back(trim_w(f.value));
    return true;
}

// When no periods are stored, the view's own periods are used, so forms offer the same periods the
// grid draws.
std::vector<tt::TimeSlot> shown_slots() {
    std::vector<tt::TimeSlot> slots = g_db.tt_list_slots();
    return slots.empty() ? ttwin::slots() : slots;
}

// Decides after an edit whether to offer to create a course for the entry's name.
bool has_matching_course(const std::wstring& name) {
    for (const Course& c : g_courses)
        if (tt::tt_name_match(name, u16(c.name))) return true;
    return false;
}

const MenuItem kShownCellMenu[] = {
    {kCmdTtEditCell, L"编辑这门课…"}, {kCmdTtAddCell, L"在同一格再加一门…"}, {0, {}},
    {kCmdTtDeleteCell, L"删除这门课"},
};
const MenuItem kEmptyCellMenu[] = {{kCmdTtAddCell, L"在这里新增一节课…"}};

// The menu of a cell acts on the entry the cell shows in the view's week.
void cell_menu(int day, int period) {
    const tt::Entry* e = TtEntryAt(day, period);
    int64_t id = e ? e->id : 0;
    POINT pt;
    GetCursorPos(&pt);
    int cmd = e ? track_menu(build_menu(kShownCellMenu), pt, 0) : track_menu(build_menu(kEmptyCellMenu), pt, 0);
    switch (cmd) {
    case kCmdTtEditCell: DoTtEdit(day, period, id); break;
    case kCmdTtAddCell: DoTtEdit(day, period, 0); break;
    case kCmdTtDeleteCell: DoTtDelete(id); break;
    }
}

}  // namespace

void DoImportTimetable() {
    if (BusyGuard()) return;
    std::vector<std::wstring> files = PickFilesModal(L"选择教务系统导出的课表文件（.xls / .xlsx）",
                                                     L"Excel 课表（*.xls;*.xlsx）\0*.xls;*.xlsx\0全部文件 (*.*)\0*.*\0");
    if (files.empty()) return;
    // Only the first picked file is imported.
    StartTtImport(files.front());
}

void StartTtImport(const std::wstring& path) {
    RunTask(L"导入课表", [path]() {
        tt::ImportResult result;
        std::string err;
        WorkerDb db(g_db);
        // A cancelled import logs its error text instead of showing a box.
        if (!tt::import_timetable(db.get(), path, result, err, &g_cancel)) {
            if (g_cancel) PostLog(err);
            else PostError(err);
            return;
        }
        // The result is copied into the closure and handled on the UI thread.
        PostToUi([result] { TtOnImported(result); });
    });
}

void TtOnImported(const tt::ImportResult& result) {
    // The refresh comes first, so g_ttEntries holds the imported entries before course names are
    // taken from them.
    TtRefresh();
    ShowPage(2);
    for (const std::string& line : tt::import_log_lines(result)) Log(line);
    MsgBoxModal(tt::import_report(result), L"导入课表", kInfo);

    std::vector<std::wstring> names = tt::course_names(g_ttEntries);
    if (!names.empty()) {
        std::vector<std::wstring> missing = tt::missing_names(names, g_courses);
        std::wstring text = tt::course_check_text(names, missing);
        if (missing.empty()) MsgBoxModal(text, L"课表与课程资料", kInfo);
        else if (MsgYN(g_hwnd, text, kCaption, MB_ICONQUESTION | MB_TOPMOST)) DoSyncCoursesFromTt();
    }

    std::wstring prompt = tt::missing_start_text(g_db.tt_term());
    // An empty prompt means the term start needs no setting, so the settings form opens only
    // otherwise.
    if (!prompt.empty()) {
        MsgBoxModal(prompt, kCaption, kInfo);
        DoTtSettings();
    }
}

void DoSyncCoursesFromTt() {
    std::vector<std::wstring> missing = tt::missing_courses(g_ttEntries, g_courses);
    if (missing.empty()) {
        MsgBoxModal(tt::sync_nothing_text(), kCaption, kInfo);
        return;
    }
    if (!MsgYN(g_hwnd, tt::sync_question(missing), kCaption, MB_ICONQUESTION)) return;
    // Only successful creations are counted. The course list refreshes even when none was created.
    int created = 0;
    for (const std::wstring& name : missing)
        if (CreateCourseFromTt(name)) ++created;
    RefreshCourseList();
    if (created > 0) MsgBoxModal(tt::sync_done_text(created), kCaption, kInfo);
}

bool CreateCourseFromTt(const std::wstring& name) {
    std::string line;
    // The log line is written on success and on failure.
    bool ok = tt::create_course(g_db, g_term, name, line);
    Log(line);
    return ok;
}

tt::MeetingCount CourseMeetings(const std::wstring& course) {
    return tt::meeting_count(g_ttEntries, course, ttwin::current_week());
}

const tt::Entry* TtEntryAt(int day, int period) {
    return tt::entry_at(g_ttEntries, day, period, ttwin::current_week());
}

void DoTtSettings() {
    if (BusyGuard()) return;
    std::vector<tt::TimeSlot> slots = shown_slots();
    tt::TermInfo stored = g_db.tt_term();
    std::vector<std::wstring> values;
    if (!show_tt_form(tt::settings_form(stored, slots, u16(today_str())), values)) return;
    tt::TermInfo term;
    std::vector<tt::TimeSlot> new_slots;
    std::wstring message;
    // settings_from_form checks the texts; on failure its message is shown and nothing is saved.
    if (!tt::settings_from_form(stored, slots, values, term, new_slots, message)) {
        Msg(g_hwnd, message, kCaption);
        return;
    }
    // Both saves must succeed; otherwise the store's error text is shown and the view is not
    // refreshed.
    if (!g_db.tt_save_term(term) || !g_db.tt_save_slots(new_slots)) {
        MsgBoxModal(L"保存课表设置失败：" + u16(g_db.err), kCaption, kError);
        return;
    }
    TtRefresh();
    std::wstring summary = tt::settings_summary(u16(term.start));
    Log(tt::settings_log(summary, term.weeks));
    MsgBoxModal(tt::settings_saved_text(summary, u16(today_str()), g_term), L"课表设置", kInfo);
}

void DoTtEdit(int day, int period, int64_t id) {
    if (BusyGuard()) return;
    tt::Entry original;
    // An id of 1 or more edits the entry found in the loaded g_ttEntries, and a missing one stops
    // here. Id 0 starts a new entry placed at the given day and period.
    if (id >= 1) {
        const tt::Entry* e = tt::find_entry(g_ttEntries, id);
        if (!e) {
            MsgBoxModal(L"该课程记录已不存在，请刷新后重试。", kCaption, kInfo);
            return;
        }
        original = *e;
    } else {
        original.day = day;
        original.slot = period;
    }
    std::vector<tt::TimeSlot> slots = shown_slots();
    tt::FormText form = tt::edit_form(original, slots);
    std::vector<std::wstring> values;
    if (!show_tt_form(form, values)) return;
    tt::Entry entry;
    std::wstring message;
    if (!tt::entry_from_form(original, slots, values, entry, message)) {
        Msg(g_hwnd, message, kCaption);
        return;
    }
    // The stored list is reloaded rather than taken from g_ttEntries. The edited entry is put into
    // it under id (0 for a new one), and the whole list is written back.
    std::vector<tt::Entry> entries = g_db.tt_list_entries();
    tt::put_entry(entries, id, entry);
    if (!g_db.tt_replace_entries(entries)) {
        MsgBoxModal(L"保存失败：" + u16(g_db.err), kCaption, kError);
        return;
    }
    TtRefresh();
    Log(tt::edit_log(entry.name));
    std::wstring name = u16(entry.name);
    // After saving, the user is asked to create a course only when no loaded course matches the
    // entry's name.
    if (has_matching_course(name)) return;
    if (!MsgYN(g_hwnd, tt::edit_create_question(name), kCaption, MB_ICONQUESTION)) return;
    if (CreateCourseFromTt(name)) {
        RefreshCourseList();
        MsgBoxModal(tt::edit_created_text(name), kCaption, kInfo);
    }
}

void DoTtDelete(int64_t id) {
    if (id <= 0 || BusyGuard()) return;
    const tt::Entry* e = tt::find_entry(g_ttEntries, id);
    if (!e) return;
    // The name is copied because e points into g_ttEntries, which TtRefresh replaces below.
    std::string name = e->name;
    if (!MsgYN(g_hwnd, tt::delete_question(u16(name)), kCaption, MB_ICONQUESTION)) return;
    std::vector<tt::Entry> entries = g_db.tt_list_entries();
    tt::drop_entry(entries, id);
    // A failed write returns without a message and leaves the view as it was.
    if (!g_db.tt_replace_entries(entries)) return;
    TtRefresh();
    Log(tt::delete_log(name));
}

void DoTtJumpWeek() {
    if (BusyGuard()) return;
    std::vector<std::wstring> values;
    if (!show_tt_form(tt::jump_form(ttwin::current_week()), values) || values.empty()) return;
    std::wstring reason;
    // The upper bound is the term's week count, or 20 when it is not set. A result of 0 means the
    // text was rejected, with reason filled in.
    int week = tt::jump_week_from_form(values[0], g_term.weeks > 0 ? g_term.weeks : 20, reason);
    if (week == 0) {
        MsgBoxModal(reason, kCaption, MB_TOPMOST | MB_ICONWARNING);
        return;
    }
    ttwin::goto_week(week);
    Log(tt::jump_log(week));
}

void DoViewCourseTt() {
    std::optional<Course> c = CurrentCourse();
    if (!c) {
        // With no current course, the timetable page is shown with no highlight.
        ShowPage(2);
        return;
    }
    std::wstring name = u16(c->name);
    // Entries are loaded first when empty, so the meeting count below reflects the store.
    if (g_ttEntries.empty()) TtRefresh();
    const tt::MeetingCount meetings = CourseMeetings(name);
    ttwin::set_highlight(name);
    ShowPage(2);
    if (meetings.total == 0) {
        MsgBoxModal(tt::view_course_missing_text(name), kCaption, kInfo);
        SetStatusText(0, tt::view_course_missing_status(name));
    } else {
        SetStatusText(0, tt::view_course_status(name, meetings));
    }
}

void DoTtEditSelected() {
    int day = 0, period = 0;
    ttwin::selected_cell(day, period);
    // selected_cell leaves day at 0 when no cell is selected.
    if (day == 0) {
        Msg(g_hwnd, L"请先点选课表里的一个格子。", kCaption);
        return;
    }
    const tt::Entry* e = TtEntryAt(day, period);
    DoTtEdit(day, period, e ? e->id : 0);
}

void DoTtDeleteSelected() {
    int day = 0, period = 0;
    ttwin::selected_cell(day, period);
    const tt::Entry* e = day ? TtEntryAt(day, period) : nullptr;
    if (!e) {
        Msg(g_hwnd, L"请先点选一个有课的格子。", kCaption);
        return;
    }
    DoTtDelete(e->id);
}

void OnTtViewNotify(WPARAM code, LPARAM lp) {
    // lp carries day in the low word and period in the high word; the short casts keep negative
    // values negative.
    int day = static_cast<short>(LOWORD(lp)), period = static_cast<short>(HIWORD(lp));
    if (code == 1) {
        // A double click with day 0 still opens the add form, with id 0.
        const tt::Entry* e = day > 0 ? TtEntryAt(day, period) : nullptr;
        DoTtEdit(day, period, e ? e->id : 0);
    } else if (code == 2) {
        cell_menu(day, period);
    }
}

void DoTtExportIcs() {
    // Does nothing while another modal dialog is open.
    if (g_modal) return;
    tt::IcsExport ics;
    std::string err;
    if (!tt::timetable_ics(g_db.tt_term(), g_db.tt_list_entries(), shown_slots(), os::now(), ics, err)) {
        MsgBoxModal(u16(err), L"导出日历", kError);
        return;
    }
    // The dialog needs a writable, zero-filled buffer. It holds 32768 characters with the default
    // name copied to its start, and after the dialog it is cut at the first NUL.
    std::wstring path(32768, L'\0');
    const std::wstring name = L"课程表.ics";
    path.replace(0, name.size(), name);
    OPENFILENAMEW ofn = {};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = g_hwnd;
    ofn.lpstrFilter = L"iCalendar 日历（*.ics）\0*.ics\0";
    ofn.lpstrFile = path.data();
    ofn.nMaxFile = static_cast<DWORD>(path.size());
    ofn.lpstrTitle = L"导出日历（.ics）";
    ofn.lpstrDefExt = L"ics";
    ofn.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
    // BeginModal and EndModal bracket the dialog, which sets the g_modal state checked above.
    BeginModal();
    BOOL picked = GetSaveFileNameW(&ofn);
    EndModal();
    if (!picked) return;
    path.resize(wcslen(path.c_str()));
    // No BOM: calendar programs read the first line as BEGIN:VCALENDAR.
    if (!write_file_bin(path, std::vector<uint8_t>(ics.text.begin(), ics.text.end()))) {
        MsgBoxModal(L"无法写入日历文件：" + path, L"导出日历", kError);
        return;
    }
    Log("已导出日历：" + u8(path) + "（" + std::to_string(ics.events) + " 个课程日程）");
    std::wstring text = L"已导出 " + std::to_wstring(ics.events) +
                        L" 个课程日程，可导入手机或邮箱的日历。\n" + path;
    // Entries the export skipped are counted in the message, not listed.
    if (!ics.skipped.empty()) text += L"\n\n没有星期或节次时间、未写入的课：" + std::to_wstring(ics.skipped.size()) + L" 门";
    MsgBoxModal(text, L"导出日历", kInfo);
}
