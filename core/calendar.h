// The calendar's vocabulary, written once: the names of the days of the week
// in their three Chinese forms and the length of a month. Days of the week
// are 1 = Monday ... 7 = Sunday, as the timetable counts them.
#pragma once

enum class DayForm {
    full,    // 星期一
    common,  // 周一
    bare,    // 一, as in "（星期一）" built around it
};

// The name of a day of the week, or "" outside 1..7.
inline const wchar_t* day_name(int day, DayForm form) {
    static const wchar_t* const kNames[3][7] = {
        {L"星期一", L"星期二", L"星期三", L"星期四", L"星期五", L"星期六", L"星期日"},
        {L"周一", L"周二", L"周三", L"周四", L"周五", L"周六", L"周日"},
        {L"一", L"二", L"三", L"四", L"五", L"六", L"日"},
    };
    if (day < 1 || day > 7) return L"";
    return kNames[static_cast<int>(form)][day - 1];
}

// Days in a month (1..12) of the proleptic Gregorian calendar.
constexpr int days_in_month(int year, int month) {
    constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[(month + 11) % 12];
}
