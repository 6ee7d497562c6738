// The window's colours as 0x00BBGGRR values (a COLORREF's layout), the tones
// of categories, extensions and statuses, and every pair of text colour and
// background the window draws, so that their contrast is checked without a
// window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace palette {

constexpr uint32_t rgb(int r, int g, int b) {
    return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16;
}

struct Colors {
    uint32_t bg, surface, border, spare_dark, text, text_muted, text_faint, accent, accent_hot, accent_down,
        accent_text, pressed, hover, tint, good, amber, spare_red, rule, placeholder, on_accent_muted,
        course_badge, mark, mark_focus;
};
extern const Colors kColors;
extern const uint32_t kCardOrange[3];

struct Tone {
    uint32_t fg;
    uint32_t bg;
};
Tone category_tone(const std::string& name);
Tone ext_tone(const std::string& ext);
Tone status_tone(const std::string& status);

// WCAG 2 contrast ratio of two colours, from 1 to 21.
double contrast(uint32_t a, uint32_t b);

struct TextPair {
    std::string what;
    uint32_t fg, bg;
};
// Every text colour on every background it is drawn on (disabled controls
// aside, which the guideline exempts).
std::vector<TextPair> text_pairs();

}  // namespace palette
