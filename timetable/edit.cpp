/*
 * Builds the texts of the timetable's settings form and course-edit form, and reads the submitted
 * values back by field position. Both sides share one field order: settings use start date, weeks,
 * then one field per period; edits use name, teacher, place, day, period, weeks, note. Forms match
 * the day and period drop-downs by their exact option text, produced by day_name and slot_option.
 * Also changes entry vectors in memory by id, builds the week-jump form and its check, and builds
 * status, question and log texts.
 */
#include "timetable/edit.h"

#include "core/ascii.h"
#include "core/calendar.h"
#include "core/strings.h"
#include "core/utf.h"
#include "timetable/dates.h"
#include "timetable/weeks.h"

namespace tt {

namespace {

// The day field's option for day 0.
constexpr const wchar_t* kNoFixedDay = L"无固定时段";

std::wstring slot_name(const TimeSlot& s) {
    // A period without its own name is shown as "第N大节", using its number.
    if (!s.name.empty()) return u16(s.name);
    return L"第" + std::to_wstring(s.slot) + L"大节";
}

std::wstring value_at(const std::vector<std::wstring>& values, size_t i) {
    // A missing position reads as empty text, so a short values vector behaves like blank fields.
    return i < values.size() ? trim_w(values[i]) : std::wstring();
}

// "08:10-09:50" (or with an em dash) into the new times; a side that is not a
// time keeps the old one.
void read_period(const std::wstring& text, TimeSlot& slot) {
    // A hyphen takes precedence. The em dash is looked for only when no hyphen exists.
    size_t dash = text.find(L'-');
    if (dash == std::wstring::npos) dash = text.find(L'—');
    if (dash == std::wstring::npos) return;
    std::wstring start = trim_w(text.substr(0, dash));
    std::wstring end = trim_w(text.substr(dash + 1));
    // The trimmed text is stored as typed, for example "8:10" stays "8:10". A side that
    // hm_to_minutes rejects leaves the old time.
    if (hm_to_minutes(start) >= 0) slot.start = u8(start);
    if (hm_to_minutes(end) >= 0) slot.end = u8(end);
}

// Position of the period option shown first for a period number.
size_t shown_option(int period, size_t count) {
    // Periods below 1 are treated as period 1. A period beyond the list falls back to the first
    // option: period 5 with four options gives position 4, then 0.
    size_t pos = static_cast<size_t>(period < 1 ? 1 : period) - 1;
    return pos < count ? pos : 0;
}

}  // namespace

FormText settings_form(const TermInfo& term, const std::vector<TimeSlot>& slots,
                       const std::wstring& today) {
    FormText form;
    form.title = L"课表设置";
    form.width = 520;
    // Without a stored start, the form proposes the Monday of today.
    std::wstring start = term.start.empty() ? monday_of(today) : u16(term.start);
    form.fields.push_back({L"开学日期：", start, {}});
    form.fields.push_back({L"学期周数：", std::to_wstring(term.weeks < 1 ? 20 : term.weeks), {}});
    for (const TimeSlot& s : slots)
        form.fields.push_back({slot_name(s) + L" 起止：", u16(s.start) + L"-" + u16(s.end), {}});
    // The format hints inside the form, after the values (read by position).
    form.fields.push_back({L"日期格式：", L"YYYY-MM-DD，第一周任意一天", {}, true});
    form.fields.push_back({L"时间格式：", L"08:00-09:40", {}, true});
    return form;
}

bool settings_from_form(const TermInfo& stored, const std::vector<TimeSlot>& slots,
                        const std::vector<std::wstring>& values, TermInfo& term,
                        std::vector<TimeSlot>& new_slots, std::wstring& message) {
    std::wstring start = value_at(values, 0);
    if (!is_date(start)) {
        message = L"开学日期看不懂：「" + start +
                  L"」\n请填 YYYY-MM-DD，例如 2026-09-30（可以是星期几都行）。\n"
                  L"这次没有保存，原来的设置保持不变。";
        return false;
    }
    // Starting from the stored term keeps every field the form does not show.
    term = stored;
    term.start = u8(start);
    int weeks = wtoi(value_at(values, 1));
    // Only 1..40 weeks are accepted. Anything else becomes 20.
    term.weeks = weeks >= 1 && weeks <= 40 ? weeks : 20;
    new_slots = slots;
    // Period i is read from value i+2 and changed in place, so periods keep their numbers and
    // names.
    for (size_t i = 0; i < new_slots.size(); i++) read_period(value_at(values, i + 2), new_slots[i]);
    return true;
}

std::wstring settings_summary(const std::wstring& start) {
    return L"开学日期 " + start + L"（" + day_name(weekday_of(start), DayForm::full) + L"）→ 第 1 周 = " +
           first_week_range(start);
}

std::string settings_log(const std::wstring& summary, int weeks) {
    return "课表设置已更新：" + u8(summary) + "，共 " + std::to_string(weeks) + " 周";
}

std::wstring settings_saved_text(const std::wstring& summary, const std::wstring& today,
                                 const TermInfo& term) {
    int week = 0;
    if (!term.start.empty())
        week = week_number_of(monday_of(u16(term.start)), today, term.weeks < 1 ? 20 : term.weeks);
    std::wstring text = L"课表设置已保存，课程表可以切到「常用工具 → 课程表」查看。\n\n" + summary +
                        L"\n今天 " + today + L"（星期" + day_name(weekday_of(today), DayForm::bare) + L"）";
    if (week < 1) text += L"不在学期范围内（还没开学或已结课），课表停在第 1 周。";
    else text += L"属于第 " + std::to_wstring(week) + L" 周，课表已跳到这一周。";
    return text;
}

std::wstring slot_option(const TimeSlot& slot) {
    return slot_name(slot) + L"（" + u16(slot.start) + L"-" + u16(slot.end) + L"）";
}

FormText edit_form(const Entry& entry, const std::vector<TimeSlot>& slots) {
    FormText form;
    form.title = entry.id > 0 ? L"编辑课程" : L"新增课程";
    form.width = 560;
    std::vector<std::wstring> days;
    // The day drop-down has the seven day names followed by the no-fixed-day option.
    // entry_from_form compares against the same day_name form.
    for (int d = 1; d <= 7; d++) days.push_back(day_name(d, DayForm::common));
    days.push_back(kNoFixedDay);
    std::vector<std::wstring> periods;
    for (const TimeSlot& s : slots) periods.push_back(slot_option(s));
    // Any day outside 1..7 shows as the no-fixed-day option.
    std::wstring day = entry.day >= 1 && entry.day <= 7 ? day_name(entry.day, DayForm::common) : kNoFixedDay;
    std::wstring period = periods.empty() ? std::wstring() : periods[shown_option(entry.slot, periods.size())];
    // An entry without week text is offered weeks 1-20.
    std::wstring weeks = entry.weeks.empty() ? L"1-20" : u16(entry.weeks);
    // The field order here is the position order that entry_from_form reads.
    form.fields = {
        {L"课程名称：", u16(entry.name), {}}, {L"教师：", u16(entry.teacher), {}},
        {L"地点：", u16(entry.place), {}},    {L"星期：", day, days},
        {L"节次：", period, periods},         {L"周次：", weeks, {}},
        {L"备注：", u16(entry.note), {}},
    };
    return form;
}

bool entry_from_form(const Entry& original, const std::vector<TimeSlot>& slots,
                     const std::vector<std::wstring>& values, Entry& out, std::wstring& message) {
    std::wstring name = value_at(values, 0);
    if (name.empty()) {
        message = L"课程名称不能为空。";
        return false;
    }
    // Resetting `out` means every field not read from the form takes Entry{}'s value. Only the id
    // is carried over from `original`.
    out = Entry{};
    out.id = original.id;
    out.name = u8(name);
    out.teacher = u8(value_at(values, 1));
    out.place = u8(value_at(values, 2));
    std::wstring day = value_at(values, 3);
    // Text that matches no day name, including the no-fixed-day option, leaves Entry{}'s day.
    for (int d = 1; d <= 7; d++)
        if (day == day_name(d, DayForm::common)) out.day = d;

    std::wstring period = value_at(values, 4);
    // Without a matching option the period falls back to the one the form showed first for the
    // original entry.
    size_t pos = shown_option(original.slot, slots.size());
    for (size_t i = 0; i < slots.size(); i++) {
        if (slot_option(slots[i]) == period) {
            pos = i;
            break;
        }
    }
    // With no periods at all, pos is 0 and the slot becomes 1. For example, original slot 3 with
    // an empty list gives shown_option(3,0) = 0, so slot 1.
    out.slot = pos < slots.size() ? slots[pos].slot : static_cast<int>(pos) + 1;

    std::wstring weeks = value_at(values, 5);
    out.weeks = u8(weeks);
    out.week_bits = parse_weeks(weeks);
    // Week text that parses to no weeks still stores the bits of 1-20, while `weeks` keeps the
    // text as typed.
    if (out.week_bits == 0) out.week_bits = parse_weeks(L"1-20");
    out.note = u8(value_at(values, 6));
    return true;
}

void put_entry(std::vector<Entry>& entries, int64_t id, const Entry& values) {
    // Ids of 0 or below are never matched, so such values are always appended.
    if (id > 0) {
        for (Entry& e : entries) {
            if (e.id == id) {
                e = values;
                // The id is restored after the copy, so `values` cannot change which entry this
                // is.
                e.id = id;
                return;
            }
        }
    }
    Entry added = values;
    // Appended entries always carry id 0, whatever `values` held.
    added.id = 0;
    entries.push_back(added);
}

bool drop_entry(std::vector<Entry>& entries, int64_t id) {
    for (size_t i = 0; i < entries.size(); i++) {
        // Only the first entry with that id is removed.
        if (entries[i].id == id) {
            entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
    }
    return false;
}

const Entry* find_entry(const std::vector<Entry>& entries, int64_t id) {
    for (const Entry& e : entries)
        if (e.id == id) return &e;
    return nullptr;
}

const Entry* entry_at(const std::vector<Entry>& entries, int day, int slot, int week) {
    for (const Entry& e : entries)
        if (e.day == day && e.slot == slot && meets_in_week(e, week)) return &e;
    return nullptr;
}

std::wstring day_header_text(const TermInfo& term, bool has_timetable, const std::wstring& date) {
    int wd = weekday_of(date);
    std::wstring day = day_name(wd, DayForm::full);
    // Without a timetable the week is not computed at all.
    if (!has_timetable) return L"先导入课表 · " + day;
    int week = term_week_of(term, date);
    if (week < 1) return L"假期 · " + day;
    return L"第 " + std::to_wstring(week) + L" 周 · " + day;
}

std::string edit_log(const std::string& name) { return "课程表已更新：" + name; }

std::wstring edit_create_question(const std::wstring& name) {
    return L"课表已更新：「" + name +
           L"」在「课程资料」里还没有对应课程。\n\n要现在把它建出来吗？建好就能直接给它归档文件、记作业状态了。";
}

std::wstring edit_created_text(const std::wstring& name) {
    return L"已创建课程「" + name + L"」，可以在「课程资料」里导入文件了。";
}

std::wstring delete_question(const std::wstring& name) {
    return L"确定从课程表中删除「" + name + L"」吗？";
}

std::string delete_log(const std::string& name) { return "已删除课程表条目：" + name; }

FormText jump_form(int current_week) {
    FormText form;
    form.title = L"跳转到第几周";
    form.width = 380;
    form.fields.push_back({L"周次：", std::to_wstring(current_week), {}});
    return form;
}

int jump_week_from_form(const std::wstring& value, int weeks, std::wstring& reason) {
    const std::wstring v = trim_w(value);
    // At most four digits and no sign are accepted, so the number cannot overflow. A `weeks` below
    // 1 rejects every value.
    bool digits = !v.empty() && v.size() <= 4;
    for (wchar_t c : v) digits = digits && is_digit(c);
    int w = digits ? wtoi(v) : 0;
    if (w >= 1 && w <= weeks) return w;
    reason = L"本学期共 " + std::to_wstring(weeks) + L" 周，请输入 1 到 " + std::to_wstring(weeks) +
             L" 之间的周次（输入的是「" + v + L"」）。";
    return 0;
}

std::string jump_log(int week) { return "已切换到第 " + std::to_string(week) + " 周"; }

std::wstring view_course_missing_text(const std::wstring& name) {
    return L"课表里还没有「" + name +
           L"」。\n\n补上去有两条路：\n　· 去课表页右键空白格 →「在这里新增一节课…」\n"
           L"　·「常用工具 → 按课表补建课程…」反过来把课表里的课补进资料";
}

std::wstring view_course_missing_status(const std::wstring& name) {
    return L"课表中没有「" + name + L"」";
}

std::wstring view_course_status(const std::wstring& name, MeetingCount meetings) {
    const uint32_t total = meetings.total, this_week = meetings.this_week;
    std::wstring text = L"已到课表页，「" + name + L"」的课已用深色框标出";
    // The text differs depending on whether the course has meetings in the current week.
    if (this_week > 0)
        text += L"（本周 " + std::to_wstring(this_week) + L" 节 / 共 " + std::to_wstring(total) + L" 节）";
    else
        text += L"（本周没课，共 " + std::to_wstring(total) +
                L" 节，在别的周 —— 用「上一周 / 下一周」翻着看）";
    return text;
}

}  // namespace tt
