// PDF objects: a tolerant reader that finds objects by their headers instead
// of the cross-reference table, unpacks object streams and decodes stream
// data within a budget of work for the whole document. A file is read by
// offset: a window at a time for the scan, then dictionaries and streams as
// they are asked for. Also the small dictionary lookups the other parts of
// the reader share.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/work.h"

namespace os {
class File;
}

// Where a document's bytes come from: all of them in memory, or a file read
// by offset a window at a time, so that a large file is never held whole.
struct PdfSource {
    const uint8_t* bytes = nullptr;  // the whole document, when in memory
    uint64_t size = 0;
    // Reads up to n bytes at `offset`, fewer only at the end; false on an error.
    bool (*read_at)(void* ctx, uint64_t offset, void* buf, size_t n, size_t& got) = nullptr;
    void* ctx = nullptr;
    size_t window = 4194304;  // bytes read at a time while scanning
};

// A source over an open file, which must stay open while the source is used.
bool pdf_file_source(os::File& file, PdfSource& out);

// The work one document may do when no budget is handed in: the bytes its
// scan touches and its streams decode (bombs counted at their worst) and more.
constexpr uint64_t kMaxPdfWork = 536870912;

// Where one object's body lies in the file: between its "obj" and "endobj".
struct ObjRange {
    int32_t num = 0;
    int64_t start = 0;
    int64_t end = 0;
};

class PdfDoc {
    // The budget of a document read without one of the caller's; on the heap
    // so that `work` still names it after a move.
    std::unique_ptr<Work> own_work_;

public:
    PdfDoc() : own_work_(std::make_unique<Work>(nullptr, kMaxPdfWork)), work(*own_work_) {}
    explicit PdfDoc(Work& budget) : work(budget) {}
    PdfDoc(PdfDoc&&) = default;
    // `work` names a budget by reference, which an assignment could not re-seat.
    PdfDoc& operator=(PdfDoc&&) = delete;
    PdfDoc(const PdfDoc&) = delete;
    PdfDoc& operator=(const PdfDoc&) = delete;

    std::vector<ObjRange> objs;          // every header, in file order
    std::map<int, size_t> index;         // object number -> last entry in objs
    std::map<int, std::string> packed;   // bodies taken from object streams
    // The document's budget, the caller's own, charged by every stage of the
    // reader (objects scanned, streams decoded (a stream that would not
    // inflate within bounds at the most it may have cost), fonts, tokens,
    // glyphs) as it goes; its stop flag ends the scan, the unpacking and the
    // pages at the next object.
    Work& work;

    // Finds the objects of `src`, which must outlive the document, or of
    // `bytes`, which the document keeps.
    void scan(const PdfSource& src);
    void scan(std::vector<uint8_t> bytes);
    // The object named by the file's last /Root, or -1.
    int root() const { return root_; }
    // "/Encrypt" near the start or the end of the file.
    bool encrypted() const { return encrypted_; }

    // An object's body as far as its "stream" keyword: its dictionary, without
    // the stream data. Read once and kept; valid while the document lives.
    std::string_view body_view(int num) const;
    std::string body(int num) const;
    std::string_view head(size_t i) const;  // of objs[i]
    // The stream data of object `num`; false once the work budget is spent,
    // after a stop, or when the object holds no stream.
    bool stream(int num, std::string& out);
    // The stream data as the file holds it, no filter applied (an image's
    // data for its own decoder), charged its size; false as `stream` is.
    bool raw_stream(int num, std::string& out);
    // The same outside the budget, for small streams read once per object.
    bool stream_bytes(int num, std::string& out) const;
    // A stream many objects name (a ToUnicode map or font program shared by
    // hundreds of fonts): decoded once, charged once; null when it will not.
    const std::string* shared_stream(int num);
    bool over_budget() const;
    bool stopped() const { return work.stopped(); }

private:
    std::string_view read(uint64_t at, uint64_t n, std::string& buf) const;
    std::string_view full_body(int num, std::string& buf) const;
    void unpack(const ObjRange& r, uint64_t& unpacked);

    std::vector<uint8_t> bytes_;
    PdfSource src_;
    int root_ = -1;
    bool encrypted_ = false;
    mutable std::map<size_t, std::string> heads_;  // by entry in objs
    std::set<int> failed_;  // objects whose compressed data did not inflate
    std::map<int, std::string> shared_;  // decoded shared streams, by object
};

// Object number of the "n g R" right after `key` (searched from `from`), or -1.
int dict_ref(std::string_view dict, std::string_view key, size_t from);

// The object number of "n g R" starting at `i`, or -1.
int ref_at(std::string_view s, size_t i);

// The number after `key`, which may be "n g R" naming an object that holds it.
bool dict_number(const PdfDoc& doc, std::string_view dict, std::string_view key, double& value);

// The inside of the array after `key`, written in place or as a reference to
// an object holding it; empty when there is none.
std::string_view dict_array(const PdfDoc& doc, std::string_view dict, std::string_view key);

// Object numbers of the references in an array's inside, at most `max`.
std::vector<int> array_refs(std::string_view inner, size_t max);

// The stream data of an object body, inflated when it inflates; false when the
// body holds no stream.
bool extract_stream_bytes(std::string_view body, std::string& out);

// False, with the reason in `note`, when a scanned document cannot be read at
// all: no object was found, or it is encrypted (`encrypted_note` then says
// what the caller cannot do).
bool pdf_opens(const PdfDoc& doc, const char* encrypted_note, std::string& note);

// The document's pages, at most `max_pages`, in the order of the page tree;
// where the tree is broken, every page object in file order (top-level ones
// first, then those of object streams), and without any page object every
// object. Charged to the document's budget as it walks.
std::vector<int> pdf_pages(const PdfDoc& doc, size_t max_pages);

// Whether the first /Type of a body names a page or a node of the page tree
// (what the last resort of `pdf_pages` gives may be neither).
bool pdf_tree_node(std::string_view body);

// The object whose /Resources page `page` uses: the page itself, or the
// nearest parent that has them (resources are inherited through the page
// tree); -1 when none has. `known` keeps the answer of each parent passed, so
// that a parent of many pages is searched once.
int pdf_resources_owner(const PdfDoc& doc, int page, std::map<int, int>& known);

// The dictionary after `key`, inline or in the object it names.
std::string_view sub_dict(const PdfDoc& doc, std::string_view dict, std::string_view key);

// The names of a dictionary's entries that are references (a resources'
// /XObject or /ColorSpace), charged its size.
std::map<std::string, int, std::less<>> named_refs(const PdfDoc& doc, std::string_view dict);
