// PDF objects: a tolerant reader that finds objects by their headers instead
// of the cross-reference table, unpacks object streams and decodes stream
// data within a budget of work for the whole document. Also the small
// dictionary lookups the other parts of the reader share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// Where one object's body lies in the file: between its "obj" and "endobj".
struct ObjRange {
    int32_t num = 0;
    int64_t start = 0;
    int64_t end = 0;
};

class PdfDoc {
public:
    std::vector<uint8_t> data;
    std::vector<ObjRange> objs;          // every header, in file order
    std::map<int, size_t> index;         // object number -> last entry in objs
    std::map<int, std::string> packed;   // bodies taken from object streams
    // Work spent decoding streams so far: bytes produced, and for a stream
    // that would not inflate within bounds the most it may have cost.
    uint64_t decoded = 0;

    void scan();
    std::string body(int num) const;
    // The body without a copy; valid while the document is unchanged.
    std::string_view body_view(int num) const;
    std::string_view range_view(const ObjRange& r) const;
    // The stream data of object `num`; false once the work budget is spent
    // or when the object holds no stream.
    bool stream(int num, std::string& out);
    bool over_budget() const;

private:
    std::set<int> failed_;  // objects whose compressed data did not inflate
};

// Object number of the "n g R" right after `key` (searched from `from`), or -1.
int dict_ref(std::string_view dict, std::string_view key, size_t from);

// The object number of "n g R" starting at `i`, or -1.
int ref_at(std::string_view s, size_t i);

// Position just past the first `key` at or after `from` that is a whole name
// ("/W" does not match "/Widths"), or npos.
size_t find_key(std::string_view dict, std::string_view key, size_t from = 0);

// The number after `key`, which may be "n g R" naming an object that holds it.
bool dict_number(const PdfDoc& doc, std::string_view dict, std::string_view key, double& value);

// The inside of the array after `key`, written in place or as a reference to
// an object holding it; empty when there is none.
std::string_view dict_array(const PdfDoc& doc, std::string_view dict, std::string_view key);

// The inside of the "[...]" that starts at `open`, nested arrays included.
std::string_view array_at(std::string_view s, size_t open);

// Object numbers of the references in an array's inside, at most `max`.
std::vector<int> array_refs(std::string_view inner, size_t max);

// The stream data of an object body, inflated when it inflates; false when the
// body holds no stream.
bool extract_stream_bytes(std::string_view body, std::string& out);

// Text helpers of the reader.
bool pdf_is_digit(char c);
bool pdf_is_space(char c);
int pdf_to_int(std::string_view digits);
