// The text around each hit of a search in one document, read from the store
// so that the desktop can show it without opening the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "library/snippet.h"
#include "store/db.h"

struct Preview {
    int64_t file_id = 0;
    std::string query;
    std::vector<Snippet> hits;  // one excerpt a hit, in the text's order
    Snippet start;              // the text's beginning, for a file whose body holds no term
    bool has_text = false;      // the store holds text for the file
};

// About four lines of the preview pane.
inline constexpr size_t kPreviewWidth = 420;
// A textbook holds thousands of hits of a common word; the pane walks the first ones.
inline constexpr size_t kMaxPreviewHits = 2000;

Preview load_preview(Database& db, int64_t file_id, const std::string& query);
