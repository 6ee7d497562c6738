/*
 * Turns a grid of cell texts from a personal timetable sheet into term facts, period slots, course
 * entries and warnings. parse_sheet finds the header row by its day names and reads labelled term
 * facts from the title rows above it. It then walks the rows below the header. A row whose label
 * column names a period, once period_times has taken out any time range, has each day cell split
 * into courses by parse_cell. Any other row goes to read_other_row as a semicolon list of courses
 * without a fixed time. Texts become UTF-8 only when they are stored in an Entry, TimeSlot or
 * TermInfo field, and an optional Work is charged per row and can end the walk early.
 */
#include "timetable/sheet_parser.h"

#include <algorithm>
#include <cstdio>

#include "core/ascii.h"
#include "core/calendar.h"
#include "core/strings.h"
#include "core/utf.h"
#include "timetable/weeks.h"

namespace tt {

namespace {

// Only the first 25 rows are searched for the day header; a sheet whose header lies lower fails to
// parse.
constexpr size_t kHeaderSearchRows = 25;
// Term facts are read only from rows that are both above the header and among the first 8.
constexpr size_t kTitleRows = 8;

// Any position outside the grid yields a reference to a static empty string, so short rows and
// rows past the end read as blank without checks at the call site.
const std::wstring& cell_at(const Grid& rows, size_t r, size_t c) {
    static const std::wstring kEmpty;
    if (r >= rows.size() || c >= rows[r].size()) return kEmpty;
    return rows[r][c];
}

std::wstring without_blanks(const std::wstring& s) {
    std::wstring out;
    for (wchar_t c : s)
        if (!is_blank(c)) out += c;
    return out;
}

// The period number of a row label such as "第一大节", "第 3 节" or "5节"; 0 if none.
int period_of(const std::wstring& label) {
    // "大节" is sought before a lone 节, because the 节 inside "第一大节" would leave "一大" as the number
    // and give 0. Example "第 3 节": the head is "第 3 ", the part after its last 第 without blanks is
    // "3", and cn_number gives 3. Without a 第 the head must be all digits, as in "5节". Numbers
    // outside 1–30 give 0.
    size_t pos = label.find(L"大节");
    if (pos == std::wstring::npos) pos = label.find(L'节');
    if (pos == std::wstring::npos) return 0;
    std::wstring head = label.substr(0, pos);
    int n = 0;
    size_t di = head.rfind(L'第');
    if (di != std::wstring::npos) {
        std::wstring rest = without_blanks(head.substr(di + 1));
        if (rest.empty()) return 0;
        n = cn_number(rest);
    } else {
        if (!all_digits(head)) return 0;
        n = wtoi(head);
    }
    return n >= 1 && n <= 30 ? n : 0;
}

// A time "H:MM" or "HH:MM" (either colon) at label[i]; moves i past it.
bool time_at(const std::wstring& label, size_t& i, int& minutes) {
    // Hours take one or two digits and minutes exactly two, and a third minute digit rejects the
    // match. Example "8:05" gives 485 minutes and leaves i after the 5; on failure i is left
    // unchanged.
    size_t k = i, digits = 0;
    int hour = 0;
    while (k < label.size() && is_digit(label[k]) && digits < 2) hour = hour * 10 + (label[k++] - L'0'), digits++;
    if (digits == 0 || k >= label.size() || (label[k] != L':' && label[k] != L'：')) return false;
    ++k;
    if (k + 1 >= label.size() || !is_digit(label[k]) || !is_digit(label[k + 1])) return false;
    const int minute = (label[k] - L'0') * 10 + (label[k + 1] - L'0');
    k += 2;
    if (k < label.size() && is_digit(label[k])) return false;
    if (hour > 23 || minute > 59) return false;
    minutes = hour * 60 + minute;
    i = k;
    return true;
}

// Separators accepted between the two times: ASCII hyphen, en, em and horizontal-bar dashes,
// full-width hyphen, ASCII and full-width tildes, wave dash and 至.
bool is_range_dash(wchar_t c) {
    return c == L'-' || c == L'\u2013' || c == L'\u2014' || c == L'\u2015' || c == L'\uFF0D' || c == L'~' ||
           c == L'\uFF5E' || c == L'\u301C' || c == L'至';
}

// Minutes since midnight as zero-padded "HH:MM"; for example 940 becomes "15:40".
std::string hhmm(int minutes) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d", minutes / 60, minutes % 60);
    return buf;
}

// The header row, or -1; fills day_col[1..7] with the day columns.
int find_header(const Grid& rows, size_t columns, size_t day_col[8]) {
    // A row is the header when at least five distinct days each name one of its cells, and a
    // repeated day keeps its first column. day_col is only written here, never cleared;
    // parse_sheet zeroes it and reads 0 as a day without a column.
    size_t limit = std::min(rows.size(), kHeaderSearchRows);
    for (size_t r = 0; r < limit; r++) {
        bool seen[8] = {};
        int distinct = 0;
        for (size_t c = 0; c < columns; c++) {
            int day = 0;
            if (!is_day_header(cell_at(rows, r, c), day) || seen[day]) continue;
            seen[day] = true;
            day_col[day] = c;
            distinct++;
        }
        if (distinct >= 5) return static_cast<int>(r);
    }
    return -1;
}

void read_term_facts(const Grid& rows, size_t header, size_t columns, TermInfo& info) {
    struct Field {
        std::string* value;
        const wchar_t* label;
    };
    const Field fields[] = {
        {&info.term, L"学年学期"}, {&info.class_name, L"班级"}, {&info.major, L"专业"},
        {&info.college, L"院系"},  {&info.start, L"开学日期"},
    };
    for (size_t r = 0; r < header && r < kTitleRows; r++) {
        for (size_t c = 0; c < columns; c++) {
            std::wstring text = trim_w(cell_at(rows, r, c));
            if (text.empty()) continue;
            for (const Field& f : fields) {
                std::wstring value;
                // The empty() test makes the first match in row-then-column order win, because a
                // filled field is never overwritten. Labels are found anywhere inside a cell's
                // text.
                if (f.value->empty() && grab_field(text, f.label, value)) *f.value = u8(value);
            }
        }
    }
    if (info.weeks < 1) info.weeks = 20;
}

// week_bits is parsed from the block's week text, so it is 0 when that text holds no valid week
// expression. The caller chooses day and slot, and passes 0 for both for courses without a fixed
// time.
Entry entry_of(const CellBlock& b, int day, int slot) {
    Entry e;
    e.day = day;
    e.slot = slot;
    e.name = u8(b.name);
    e.teacher = u8(b.teacher);
    e.place = u8(b.place);
    e.weeks = u8(b.weeks);
    e.week_bits = parse_weeks(b.weeks);
    e.note = u8(b.note);
    return e;
}

void read_period_row(const Grid& rows, size_t r, int slot, const size_t day_col[8],
                     ImportResult& result) {
    // Each day that has a column gets its trimmed cell split into courses, all given this row's
    // period and that day. A cell's warning is stored with the cell's 0-based row and column.
    for (int day = 1; day <= 7; day++) {
        size_t c = day_col[day];
        if (c == 0) continue;
        std::wstring text = trim_w(cell_at(rows, r, c));
        if (text.empty()) continue;
        std::vector<CellBlock> blocks;
        std::wstring warn;
        parse_cell(text, blocks, warn);
        if (!warn.empty())
            result.warnings.push_back({static_cast<int>(r), static_cast<int>(c), warn});
        for (const CellBlock& b : blocks) result.entries.push_back(entry_of(b, day, slot));
    }
}

void read_other_row(const Grid& rows, size_t r, size_t label_col, const std::wstring& label,
                    ImportResult& result) {
    std::wstring text = label;
    // The label cell is used when it has text; otherwise the first non-empty cell of the row is
    // used, so a course list may sit in any column.
    for (size_t c = 0; text.empty() && r < rows.size() && c < rows[r].size(); c++)
        text = trim_w(rows[r][c]);
    // Without a semicolon the row is not a course list. A warning is raised only when the label
    // cell had text, so blank rows pass silently.
    if (text.find(L';') == std::wstring::npos && text.find(L'；') == std::wstring::npos) {
        if (!label.empty())
            result.warnings.push_back({static_cast<int>(r), static_cast<int>(label_col),
                                       L"第 " + std::to_wstring(r + 1) + L" 行无法识别节次，已跳过"});
        return;
    }
    std::vector<CellBlock> blocks;
    parse_other_line(text, blocks);
    for (const CellBlock& b : blocks) {
        Entry e = entry_of(b, 0, 0);
        // A parsed week text is rewritten in canonical form, e.g. "1-16周" becomes "1-16"; an
        // unparsed one keeps its raw text.
        if (e.week_bits != 0) e.weeks = u8(weeks_to_text(e.week_bits));
        if (e.note.empty()) e.note = "无固定时段";
        result.entries.push_back(e);
    }
}

// Splits at runs of blanks (space, tab, ideographic space) and drops empty tokens.
std::vector<std::wstring> split_tokens(const std::wstring& s) {
    std::vector<std::wstring> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && is_blank(s[i])) i++;
        size_t start = i;
        while (i < s.size() && !is_blank(s[i])) i++;
        if (i > start) out.push_back(s.substr(start, i - start));
    }
    return out;
}

}  // namespace

bool is_day_header(const std::wstring& text, int& day) {
    std::wstring s;
    // Blanks and asterisks are removed before the comparison, so spaced-out or starred day names
    // still match. Full names are tried before common ones, and only an exact match counts.
    for (wchar_t c : text)
        if (!is_blank(c) && c != L'*') s += c;
    for (DayForm form : {DayForm::full, DayForm::common}) {
        for (int d = 1; d <= 7; d++) {
            if (s == day_name(d, form)) {
                day = d;
                return true;
            }
        }
    }
    return false;
}

bool period_times(const std::wstring& label, TimeSlot& slot, std::wstring& rest) {
    for (size_t i = 0; i < label.size(); ++i) {
        // A time may start only at a digit with no digit just before it, so the tail of a longer
        // number is never taken for an hour.
        if (!is_digit(label[i]) || (i > 0 && is_digit(label[i - 1]))) continue;
        size_t k = i;
        int from = 0, to = 0;
        if (!time_at(label, k, from)) continue;
        while (k < label.size() && is_blank(label[k])) ++k;
        // At least one dash must follow the first time, and a run of several dashes is consumed as
        // one.
        if (k >= label.size() || !is_range_dash(label[k])) continue;
        while (k < label.size() && is_range_dash(label[k])) ++k;
        while (k < label.size() && is_blank(label[k])) ++k;
        // An end that is not after the start, as in "15:40-14:00", rejects this start and the scan
        // moves on.
        if (!time_at(label, k, to) || to <= from) continue;
        slot.start = hhmm(from);
        slot.end = hhmm(to);
        // Brackets around the range go with it: "第一大节（14:00-15:40）".
        size_t a = i, b = k;
        if (a > 0 && b < label.size() && std::wstring(L"(（[【").find(label[a - 1]) != std::wstring::npos &&
            std::wstring(L")）]】").find(label[b]) != std::wstring::npos) {
            --a;
            ++b;
        }
        // The text before and after the range is joined by a blank and trimmed at its ends; blanks
        // inside it are kept as they are.
        rest = trim_w(label.substr(0, a) + L" " + label.substr(b));
        return true;
    }
    return false;
}

bool parse_sheet(const Grid& rows, ImportResult& result, std::wstring& err, Work* work) {
    // result is reset first, so a failed parse never leaves entries from an earlier call.
    result = ImportResult{};
    result.info.weeks = 20;
    if (rows.empty()) {
        err = L"工作表为空";
        return false;
    }
    size_t columns = 0;
    // The widest row bounds the column scans, since rows may differ in length.
    for (const auto& row : rows) columns = std::max(columns, row.size());

    size_t day_col[8] = {};
    int header = find_header(rows, columns, day_col);
    if (header < 0) {
        err = L"没有找到「星期一…星期日」表头行，无法识别为课表";
        return false;
    }
    size_t first = 0;
    for (int d = 1; d <= 7; d++)
        if (day_col[d] != 0 && (first == 0 || day_col[d] < first)) first = day_col[d];
    // The label column is the one just left of the leftmost day column.
    size_t label_col = first - 1;

    read_term_facts(rows, static_cast<size_t>(header), columns, result.info);

    for (size_t r = static_cast<size_t>(header) + 1; r < rows.size(); r++) {
        // The charge is the row's cell count plus its characters. When work refuses the charge the
        // walk stops and keeps the rows already read.
        size_t chars = rows[r].size();
        for (const std::wstring& text : rows[r]) chars += text.size();
        if (work && !work->charge(chars)) break;
        std::wstring label = trim_w(cell_at(rows, r, label_col));
        // The period's number is read without its times, whose digits might
        // otherwise be taken for it.
        TimeSlot period;
        std::wstring name = label;
        // On success, period gets start and end and name loses the range. Otherwise name stays the
        // whole label and the times stay empty.
        period_times(label, period, name);
        int slot = period_of(name);
        if (slot > 0) {
            period.slot = slot;
            period.name = u8(name);
            bool seen = false;
            // Only the first row with a given period number adds a slot; a later row with the same
            // number still adds its courses under that slot.
            for (const TimeSlot& s : result.slots) seen = seen || s.slot == slot;
            if (!seen) result.slots.push_back(period);
            read_period_row(rows, r, slot, day_col, result);
        }
        else read_other_row(rows, r, label_col, label, result);
    }
    // Finding the header is not enough: a sheet that yields no entry at all fails.
    if (result.entries.empty()) {
        err = L"表头已识别，但没有解析到任何课程。可能不是标准的学生个人课表格式。";
        return false;
    }
    return true;
}

void parse_cell(const std::wstring& text, std::vector<CellBlock>& blocks, std::wstring& warn) {
    // CR, LF and a CR LF pair each end a line: a CR LF is one break, not an
    // empty line that would cut the cell after its first course.
    std::vector<std::wstring> lines;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); i++) {
        if (i < text.size() && text[i] != L'\n' && text[i] != L'\r') continue;
        lines.push_back(trim_w(text.substr(start, i - start)));
        if (i + 1 < text.size() && text[i] == L'\r' && text[i + 1] == L'\n') i++;
        start = i + 1;
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    size_t lead = 0;
    while (lead < lines.size() && lines[lead].empty()) lead++;
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(lead));

    std::wstring remembered_place;
    size_t i = 0;
    const size_t n = lines.size();
    // Each pass reads one course: its head lines (name, then note lines, then teacher), a week
    // line, and an optional place line right after it.
    for (;;) {
        while (i < n && lines[i].empty()) i++;
        if (i >= n) return;
        std::vector<std::wstring> head;
        while (i < n && !lines[i].empty() && !is_week_line(lines[i])) head.push_back(lines[i++]);

        if (i >= n || lines[i].empty()) {
            // A course without a week line ends what this cell can tell.
            if (head.empty()) return;
            warn += L"「" + head[0] + L"」缺少周次信息，已按整学期处理；";
            CellBlock b;
            b.name = head[0];
            // With two head lines the second is the teacher. With three or more, the second is a
            // note and the last two are teacher and place, and any further middle lines are
            // dropped.
            if (head.size() == 2) {
                b.teacher = head[1];
            } else if (head.size() >= 3) {
                b.teacher = head[head.size() - 2];
                b.place = head.back();
                b.note = head[1];
            }
            blocks.push_back(b);
            return;
        }

        const std::wstring& week_line = lines[i++];
        CellBlock b;
        uint32_t mask = parse_weeks(week_line);
        b.weeks = mask != 0 ? weeks_to_text(mask) : week_line;
        if (i < n && !lines[i].empty() && !is_week_line(lines[i])) b.place = lines[i++];
        // A week line with no head lines before it yields no course. Its place line, if any, is
        // consumed but not remembered.
        if (head.empty()) continue;
        b.name = head[0];
        if (head.size() >= 2) {
            b.teacher = head.back();
            for (size_t k = 1; k + 1 < head.size(); k++) {
                if (k > 1) b.note += L' ';
                b.note += head[k];
            }
        }
        // A course without its own place takes the last place seen in this cell. Example lines
        // "Math", "Teacher A", "1-16周", "A101", "Physics", "Teacher B", "1-8周" give A101 to both
        // courses, and the second gets weeks "1-8".
        if (b.place.empty()) b.place = remembered_place;
        else remembered_place = b.place;
        blocks.push_back(b);
    }
}

void parse_other_line(const std::wstring& text, std::vector<CellBlock>& blocks) {
    std::wstring rest = text;
    // Text up to the first full-width colon is dropped as a heading, and then text up to the first
    // ASCII colon in what remains.
    size_t colon = rest.find(L'：');
    if (colon != std::wstring::npos) rest = rest.substr(colon + 1);
    colon = rest.find(L':');
    if (colon != std::wstring::npos) rest = rest.substr(colon + 1);

    size_t start = 0;
    for (size_t i = 0; i <= rest.size(); i++) {
        if (i < rest.size() && rest[i] != L';' && rest[i] != L'；') continue;
        std::wstring part = trim_w(rest.substr(start, i - start));
        start = i + 1;
        std::vector<std::wstring> tokens = split_tokens(part);
        if (tokens.empty()) continue;
        CellBlock b;
        b.name = tokens[0];
        size_t week = 0;
        // The week token is sought from the end back to index 1, so the name is never taken for
        // weeks. The token before it is the teacher and the one after it the place: "Sport
        // TeacherA 1-16周 Gym" gives TeacherA, "1-16周" and Gym.
        for (size_t k = tokens.size() - 1; k >= 1; k--) {
            if (is_week_line(tokens[k])) {
                week = k;
                break;
            }
        }
        if (week > 0) {
            b.weeks = tokens[week];
            if (week + 1 < tokens.size()) b.place = tokens[week + 1];
            if (week >= 2) b.teacher = tokens[week - 1];
        } else if (tokens.size() >= 2) {
            b.teacher = tokens[1];
        }
        blocks.push_back(b);
    }
}

}  // namespace tt
