// CJK fonts without a ToUnicode map: the predefined CMaps that cut a string
// into codes and give each its CID (GBK-EUC-H, 90ms-RKSJ-H, UniGB-UCS2-H,
// ...), and the CID -> Unicode tables of the Adobe-GB1, -CNS1, -Japan1 and
// -Korea1 collections, for those CMaps and for Identity fonts that name
// their collection in /CIDSystemInfo.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

struct CjkTable;

struct CjkEncoding {
    int collection = -1;   // 0 GB1, 1 CNS1, 2 Japan1, 3 Korea1; -1 none
    int unicode = 0;       // codes that are Unicode: 2 UCS-2, 16 UTF-16, 32 UTF-32, 8 UTF-8
    bool identity = false; // two-byte codes that are CIDs
    bool vertical = false; // a -V CMap: the text runs down its columns
    const CjkTable* table = nullptr;  // code -> CID of the other predefined CMaps

    // Whether the codes can be turned into characters.
    bool readable() const { return unicode || table || (identity && collection >= 0); }
};

// The predefined CMap a font's /Encoding names; false for any other name.
// The -V CMaps read as their -H twins, marked vertical.
bool cjk_encoding(std::string_view name, CjkEncoding& out);

// The collection of a /CIDSystemInfo /Ordering ("GB1"), or -1.
int cjk_collection(std::string_view ordering);

// The next code of `bytes` at `i` by the encoding's code space: the bytes it
// takes (0 when no whole code is left), the code and its CID.
size_t cjk_next_code(const CjkEncoding& e, std::string_view bytes, size_t i, uint32_t& code, uint32_t& cid);

// The character of a code and its CID, or 0.
uint32_t cjk_char(const CjkEncoding& e, uint32_t code, uint32_t cid);

// The character of a CID of a collection, or 0.
uint32_t cid_char(int collection, uint32_t cid);
