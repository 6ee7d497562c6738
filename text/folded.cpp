/*
 * Counts case-blind occurrences by repeated FoldedNeedle searches; the string overloads build the
 * needle and delegate to the FoldedNeedle count.
 */
#include "text/folded.h"

#include "core/strings.h"


int count_folded(std::string_view text, const FoldedNeedle& key) {
    int n = 0;
    // Resuming at p + size keeps matches from overlapping; an empty needle finds nothing, so it
    // counts zero.
    for (size_t p = key.find(text, 0); p != std::string_view::npos; p = key.find(text, p + key.size())) ++n;
    return n;
}

int count_folded(std::string_view text, std::string_view needle) { return count_folded(text, FoldedNeedle(needle)); }

int count_occurrences(const std::string& text, const std::string& needle) {
    return count_folded(text, lower_ascii(trim(needle)));
}
