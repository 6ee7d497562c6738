/*
 * Pulls the text out of a PowerPoint binary document's main stream, slide by slide and then the
 * notes. ppt_text follows the chain of user edits named in the Current User stream to map persist
 * ids to stream offsets, and finds the document record through that map. Each slide-list entry
 * names a slide's container, whose shape texts are added to the texts the list itself carries.
 * Without a readable chain, it takes the top-level slide containers in stream order instead. One
 * work budget is charged for every header and text byte, and record counts, depth and text size
 * are capped.
 */
#include "text/ppt.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/bytes.h"
#include "text/legacy.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Types as read from the third and fourth header bytes. slide_list is passed instance 0 for the
// slides' list and 2 for the notes'.
enum : uint16_t {
    kDocument = 0x03E8,
    kSlide = 0x03EE,
    kNotes = 0x03F0,
    kSlidePersist = 0x03F3,
    kTextChars = 0x0FA0,
    kTextBytes = 0x0FA8,
    kSlideList = 0x0FF0,
    kUserEdit = 0x0FF5,
    kCurrentUser = 0x0FF6,
    kPersistDir = 0x1772,
};
constexpr uint32_t kEncryptedToken = 0xF3D1C4DF;
constexpr size_t kMaxEdits = 1024;
constexpr size_t kMaxDepth = 32;
// Records looked at in all: a slide list naming one huge container for
// every slide must stay cheap.
constexpr size_t kMaxRecords = size_t(4) << 20;
// Checked before each slide or notes page, so the text may pass it by one page.
constexpr size_t kMaxText = size_t(64) << 20;

struct Rec {
    size_t at;    // of the 8-byte header
    uint16_t type;
    uint16_t instance;
    bool container;
    size_t len;   // cut to the bytes that remain
};

// A low nibble of 0xF in the first byte marks a container. The upper 12 bits of the first 16-bit
// value are the instance, the next 16 bits the type, then a 32-bit length. The length is cut to
// what lies before `end`: at 100 with end 150 and a stated length of 1000, len becomes 42, so a
// record never reaches past its parent.
bool rec_at(const Bytes& s, size_t at, size_t end, Rec& r) {
    if (at > end || end - at < 8) return false;
    const uint8_t* p = s.data() + at;
    r.at = at;
    r.container = (p[0] & 0x0F) == 0x0F;
    r.instance = rd16(p) >> 4;
    r.type = rd16(p + 2);
    r.len = std::min<size_t>(rd32(p + 4), end - at - 8);
    return true;
}

// `records` counts headers over every call on one walker, so kMaxRecords bounds the whole walk,
// not each level.
struct Walker {
    const Bytes& s;
    Work& work;
    size_t records = 0;

    // Calls fn for each record in [at, end) at one level.
    template <class Fn>
    void children(size_t at, size_t end, Fn fn) {
        Rec r;
        // Stops at the first header that does not fit, at the record cap, or when the budget
        // refuses the 8 header bytes. Each step advances at least 8 bytes and, with len already
        // cut, never passes end.
        while (records < kMaxRecords && rec_at(s, at, end, r) && work.charge(8)) {
            ++records;
            fn(r);
            at += 8 + r.len;
        }
    }

    // The text atoms under a container, in stream order.
    void texts(const Rec& c, std::vector<std::string>& out, size_t depth = 0) {
        children(c.at + 8, c.at + 8 + c.len, [&](const Rec& r) {
            // A container past kMaxDepth is not entered.
            if (r.container && depth < kMaxDepth) texts(r, out, depth + 1);
            else if (r.type == kTextChars || r.type == kTextBytes) out.push_back(atom_text(r));
        });
    }

    std::string atom_text(const Rec& r) {
        // An atom the budget refuses gives an empty string, which callers still add.
        if (!work.charge(r.len)) return {};
        const uint8_t* p = s.data() + r.at + 8;
        std::vector<uint16_t> units;
        if (r.type == kTextChars) {
            // Two bytes per unit; an odd last byte is dropped. A byte atom gives one unit per
            // byte, its value unchanged.
            for (size_t i = 0; i + 1 < r.len; i += 2) units.push_back(rd16(p + i));
        } else {
            units.assign(p, p + r.len);
        }
        for (auto& u : units)
            if (u == 0x0D || u == 0x0B) u = '\n';
        return utf16_to_utf8(units.data(), units.size());
    }
};

struct Page {
    uint32_t persist = 0;
    std::vector<std::string> texts;  // from the slide list
};

// persist id -> stream offset, newest edit first; false when the chain of
// edits is unreadable. The document's persist id comes back in doc_ref.
// A directory named by many edits is read once.
bool read_persist(const Bytes& s, uint32_t edit, std::map<uint32_t, uint32_t>& offsets,
                  uint32_t& doc_ref, bool& encrypted, Work& work) {
    // `seen` ends a chain that loops back to an edit already read, and `dirs` keeps a directory
    // shared by several edits from being parsed twice.
    std::set<uint32_t> seen, dirs;
    bool first = true;
    while (edit != 0 && seen.size() < kMaxEdits && seen.insert(edit).second) {
        Rec r;
        // A bad record ends the chain. The result is false only when that record is the first, so
        // a damaged older edit still leaves the newer edits' map.
        if (!rec_at(s, edit, s.size(), r) || r.type != kUserEdit || r.len < 28) return !first;
        const uint8_t* p = s.data() + edit + 8;
        if (r.len >= 32) encrypted = true;
        // Only the newest edit names the document.
        if (first) doc_ref = rd32(p + 16);
        first = false;
        Rec dir;
        if (!work.charge(32)) return false;
        if (dirs.insert(rd32(p + 12)).second && rec_at(s, rd32(p + 12), s.size(), dir) &&
            dir.type == kPersistDir && work.charge(dir.len)) {
            const uint8_t* q = s.data() + dir.at + 8;
            // Each run is a 32-bit head, with the first id in its low 20 bits and the count in its
            // high 12, followed by that many offsets: head 0x00300005 gives ids 5, 6 and 7.
            // emplace keeps an id already mapped, so the newest edit's offset wins.
            for (size_t i = 0; i + 4 <= dir.len;) {
                const uint32_t head = rd32(q + i);
                i += 4;
                const uint32_t id = head & 0xFFFFF;
                const uint32_t n = head >> 20;
                for (uint32_t k = 0; k < n && i + 4 <= dir.len; ++k, i += 4) offsets.emplace(id + k, rd32(q + i));
            }
        }
        // The previous edit's offset; 0 ends the chain.
        edit = rd32(p + 8);
    }
    return !first;
}

// Reads only the lists directly under the document that have the given instance. Each persist atom
// opens a page, and text atoms after it belong to that page; text atoms before any persist atom
// are dropped.
std::vector<Page> slide_list(Walker& w, const Rec& doc, uint16_t instance) {
    std::vector<Page> pages;
    w.children(doc.at + 8, doc.at + 8 + doc.len, [&](const Rec& r) {
        if (r.type != kSlideList || r.instance != instance) return;
        w.children(r.at + 8, r.at + 8 + r.len, [&](const Rec& a) {
            if (a.type == kSlidePersist && a.len >= 4) {
                pages.push_back(Page{rd32(w.s.data() + a.at + 8), {}});
            } else if ((a.type == kTextChars || a.type == kTextBytes) && !pages.empty()) {
                pages.back().texts.push_back(w.atom_text(a));
            }
        });
    });
    return pages;
}

// The list's texts, then those of the page's own shapes that the list lacks;
// a container already read contributes nothing again.
std::string page_text(Walker& w, const Page& page, uint16_t type, const std::map<uint32_t, uint32_t>& offsets,
                      std::set<uint32_t>& read) {
    std::vector<std::string> texts = page.texts;
    auto it = offsets.find(page.persist);
    Rec c;
    // `read` is shared by slides and notes, so a container named twice is read only the first
    // time.
    if (it != offsets.end() && read.insert(it->second).second && rec_at(w.s, it->second, w.s.size(), c) &&
        c.type == type) {
        std::vector<std::string> shapes;
        w.texts(c, shapes);
        // Hashed once, so that many shapes against a long list stay linear.
        const std::unordered_set<std::string_view> listed(page.texts.begin(), page.texts.end());
        // Matching is on whole strings; repeated shape texts that are not in the list all stay.
        for (auto& t : shapes)
            if (!listed.count(t)) texts.push_back(std::move(t));
    }
    std::string out;
    for (const auto& t : texts) {
        out += t;
        out += '\n';
    }
    return out;
}

void add_slide(std::string& doc, size_t n, const std::string& text) {
    doc += "----- 第 " + std::to_string(n) + " 页 -----\n";
    doc += text;
    doc += '\n';
}

}  // namespace

ExtractResult from_ppt(const cfb::CompDoc& cd, Work* work) {
    Bytes s, user;
    if (!cd.read_stream(L"PowerPoint Document", s)) {
        ExtractResult r;
        r.note = kDamagedNote;
        return r;
    }
    // The result is not checked: without a 20-byte Current User record, edit stays 0 and ppt_text
    // takes the slides in stream order.
    cd.read_stream(L"Current User", user);
    return ppt_text(s, user, cd.has_stream(L"EncryptedSummary"), work);
}

ExtractResult ppt_text(const Bytes& s, const Bytes& user, bool encrypted, Work* work) {
    Work own;
    Work& budget = work ? *work : own;
    ExtractResult r;
    uint32_t edit = 0;
    // The record's type sits at offset 2, its encryption token at 12, and the offset of the newest
    // edit at 16.
    if (user.size() >= 20 && rd16(user.data() + 2) == kCurrentUser) {
        encrypted = encrypted || rd32(user.data() + 12) == kEncryptedToken;
        edit = rd32(user.data() + 16);
    }
    std::map<uint32_t, uint32_t> offsets;
    uint32_t doc_ref = 0;
    const bool have_edits = read_persist(s, edit, offsets, doc_ref, encrypted, budget);
    // Tested only after read_persist, because a user edit of 32 bytes or more also sets
    // `encrypted`.
    if (encrypted) {
        r.note = kEncryptedNote;
        return r;
    }
    Walker w{s, budget};
    std::string& doc = r.text;
    Rec docrec;
    auto it = offsets.find(doc_ref);
    if (have_edits && it != offsets.end() && rec_at(s, it->second, s.size(), docrec) && docrec.type == kDocument) {
        std::set<uint32_t> read;
        const std::vector<Page> slides = slide_list(w, docrec, 0);
        for (size_t n = 0; n < slides.size() && doc.size() <= kMaxText && budget.ok(); ++n)
            add_slide(doc, n + 1, page_text(w, slides[n], kSlide, offsets, read));
        // Notes pages follow all the slides, without a heading.
        for (const Page& notes : slide_list(w, docrec, 2)) {
            if (doc.size() > kMaxText || !budget.ok()) break;
            doc += page_text(w, notes, kNotes, offsets, read);
        }
        // Succeeds even when the lists name no slide.
        r.ok = true;
        return r;
    }
    // Without a readable edit chain the slides are taken in stream order.
    size_t n = 0;
    // Only Slide records at the top level are taken. The budget ends this walk through the charge
    // that children makes for each header.
    w.children(0, s.size(), [&](const Rec& c) {
        if (c.type != kSlide || doc.size() > kMaxText) return;
        std::vector<std::string> texts;
        w.texts(c, texts);
        std::string text;
        for (const auto& t : texts) text += t + '\n';
        add_slide(doc, ++n, text);
    });
    // Finding no slide at all means the stream could not be read.
    if (n == 0) {
        r.note = kDamagedNote;
        return r;
    }
    r.ok = true;
    return r;
}
