/*
 * Holds the window's fixed colours and maps category names, file extensions and statuses to
 * foreground and background tones, each falling back to a neutral brown for input it doesn't know.
 * contrast computes the WCAG 2 ratio from the relative luminance of two colours. text_pairs lists
 * every text colour with each background it is drawn on, taking the tones from category_tone,
 * ext_tone and status_tone themselves, so changing a tone changes what the check sees.
 */
#include "shell/palette.h"

#include <algorithm>
#include <cmath>

namespace palette {

// Filled by position, so the values follow the field order of Colors; a new field needs its value
// at the same place.
const Colors kColors = {
    rgb(255, 231, 185),  // bg
    rgb(255, 243, 214),  // surface
    rgb(26, 26, 26),     // border
    rgb(26, 26, 26),     // spare_dark
    rgb(22, 20, 17),     // text
    rgb(122, 87, 38),    // text_muted
    rgb(112, 84, 44),    // text_faint
    rgb(255, 168, 64),   // accent
    rgb(255, 185, 92),   // accent_hot
    rgb(232, 140, 28),   // accent_down
    rgb(150, 66, 0),     // accent_text: the accent as a text colour
    rgb(255, 213, 144),  // pressed
    rgb(255, 221, 158),  // hover
    rgb(255, 236, 194),  // tint
    rgb(44, 122, 75),    // good
    rgb(150, 80, 0),     // amber
    rgb(192, 57, 43),    // spare_red
    rgb(224, 192, 134),  // rule
    rgb(92, 58, 16),     // placeholder: the empty agenda cards' texts
    rgb(74, 48, 16),     // on_accent_muted: a subtitle on the accent
    rgb(243, 223, 178),  // course_badge
    rgb(255, 226, 122),  // mark: the marker behind a search term
    rgb(255, 184, 48),   // mark_focus: the term the preview stands on
};

// Card shades from the accent to the pressed colour; text_pairs checks both the card text and the
// placeholder on each.
const uint32_t kCardOrange[3] = {rgb(255, 168, 64), rgb(255, 191, 105), rgb(255, 213, 144)};

// Exact, case-sensitive match on the UTF-8 name; every other name gets the neutral tone.
Tone category_tone(const std::string& name) {
    if (name == "课件") return {rgb(150, 70, 0), rgb(255, 218, 174)};
    if (name == "作业") return {rgb(138, 63, 0), rgb(255, 207, 158)};
    if (name == "归档") return {rgb(91, 60, 120), rgb(231, 217, 243)};
    if (name == "参考文献") return {rgb(44, 107, 69), rgb(216, 236, 216)};
    return {rgb(107, 87, 58), rgb(239, 226, 200)};
}

Tone ext_tone(const std::string& ext) {
    struct Row {
        std::vector<const char*> exts;
        Tone tone;
    };
    static const Row kExtTones[] = {
        {{"pdf"}, {rgb(168, 38, 28), rgb(249, 214, 207)}},
        {{"doc", "docx", "rtf", "wps"}, {rgb(31, 78, 140), rgb(214, 228, 246)}},
        {{"ppt", "pptx", "dps"}, {rgb(150, 64, 4), rgb(250, 218, 189)}},
        {{"xls", "xlsx", "csv", "et"}, {rgb(36, 99, 59), rgb(212, 232, 214)}},
        {{"txt", "md", "log"}, {rgb(92, 81, 64), rgb(233, 226, 210)}},
        {{"zip", "rar", "7z", "tar", "gz"}, {rgb(91, 60, 120), rgb(231, 217, 243)}},
        {{"jpg", "jpeg", "png", "gif", "bmp", "webp"}, {rgb(14, 100, 108), rgb(211, 234, 236)}},
        {{"mp4", "mov", "avi", "mkv", "mp3", "wav"}, {rgb(150, 48, 104), rgb(246, 216, 230)}},
    };
    // Only ASCII letters are lowered, so "PDF" matches "pdf"; the extension is compared without a
    // dot, so ".pdf" gets the neutral tone.
    std::string e = ext;
    for (char& ch : e)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    for (const Row& row : kExtTones)
        for (const char* x : row.exts)
            if (e == x) return row.tone;
    return {rgb(107, 87, 58), rgb(239, 226, 200)};
}

Tone status_tone(const std::string& status) {
    const Colors& c = kColors;
    // A body-text hit shares the submitted status's accent tone; any status not named here, such
    // as 未开始, is muted on grey.
    if (status == "已提交" || status == "正文命中") return {c.accent_text, c.pressed};
    if (status == "已批改") return {rgb(36, 110, 66), rgb(230, 245, 235)};
    if (status == "进行中") return {c.amber, rgb(254, 240, 228)};
    return {c.text_muted, rgb(241, 242, 245)};
}

namespace {

// Linearizes the low byte as an sRGB channel: 128 gives 0.502, above 0.03928, so
// ((0.502+0.055)/1.055)^2.4 ≈ 0.216.
double channel(uint32_t v) {
    double c = (v & 0xFF) / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The low byte is red in the 0x00BBGGRR layout, so red weighs 0.2126, green (shifted 8) 0.7152 and
// blue (shifted 16) 0.0722; black gives 0, white 1.
double luminance(uint32_t c) {
    return 0.2126 * channel(c) + 0.7152 * channel(c >> 8) + 0.0722 * channel(c >> 16);
}

}  // namespace

// The lighter colour goes on top, so the argument order doesn't matter: black and white give
// (1+0.05)/(0+0.05) = 21, a colour against itself 1.
double contrast(uint32_t a, uint32_t b) {
    double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::vector<TextPair> text_pairs() {
    const Colors& c = kColors;
    std::vector<TextPair> out;
    auto on = [&out](const std::string& what, uint32_t fg, std::initializer_list<uint32_t> bgs) {
        for (uint32_t bg : bgs) out.push_back({what, fg, bg});
    };
    // Rows of the file list, the course list and the timetable, plain or hot,
    // selected, striped or today's column.
    const auto rows = {c.surface, c.tint, c.hover, c.pressed};
    on("text", c.text, {c.bg, c.surface, c.tint, c.hover, c.pressed, c.accent, c.accent_hot, c.accent_down});
    on("muted text", c.text_muted, rows);
    on("muted text on the window", c.text_muted, {c.bg});
    on("faint text", c.text_faint, rows);
    on("faint text on the window", c.text_faint, {c.bg});
    on("accent text", c.accent_text, {c.bg, c.surface, c.tint, c.hover, c.pressed});
    on("primary button", rgb(26, 18, 0), {c.accent, c.accent_hot, c.accent_down});
    on("course badge", c.text_muted, {c.course_badge});
    on("subtitle of the selected course", c.on_accent_muted, {c.accent});
    on("selected day", kCardOrange[1], {c.border});
    on("search term", c.text, {c.mark, c.mark_focus});
    for (uint32_t card : kCardOrange) {
        on("agenda card", c.text, {card});
        on("empty agenda card", c.placeholder, {card});
    }
    // 其他 here and "other" below match nothing in the lookups, so the fallback tones are checked
    // too.
    for (const char* cat : {"课件", "作业", "归档", "参考文献", "其他"}) {
        Tone t = category_tone(cat);
        on(std::string("category ") + cat, t.fg, {t.bg});
    }
    for (const char* ext : {"pdf", "docx", "pptx", "xlsx", "txt", "zip", "jpg", "mp4", "other"}) {
        Tone t = ext_tone(ext);
        on(std::string("tile ") + ext, t.fg, {t.bg});
    }
    for (const char* st : {"已提交", "正文命中", "已批改", "进行中", "未开始"}) {
        Tone t = status_tone(st);
        on(std::string("status ") + st, t.fg, {t.bg});
    }
    return out;
}

}  // namespace palette
