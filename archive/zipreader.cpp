/*
 * Parses the central directory of a ZIP archive held in `data` into `entries`, `names` and the
 * `first_` index of names, then hands out one entry's bytes by name. Every `open` variant fills
 * `data` and then calls `parse`, which clears the earlier results and resets the read counter.
 * `parse` looks back from the end for the end record, switches to the ZIP64 end record when a
 * locator points to one, and walks the directory records. `entry_data` checks the local header and
 * either copies stored bytes or inflates deflated ones, adding to `read_total_` across calls.
 * Entry names are views into `data`, so `data` must stay unchanged after parsing.
 */
#include "archive/zipreader.h"

#include <algorithm>
#include <utility>

#include "archive/zipformat.h"
#include "archive/zlibwrap.h"
#include "core/bytes.h"
#include "core/files.h"

namespace {

// How far before the end the end record is looked for: its 22 bytes plus a
// comment of up to about 65 000 bytes.
constexpr size_t kEndSearch = 66000;

// Reads the ZIP64 extended information block of a directory entry.
void read_zip64_extra(const uint8_t* p, size_t len, ZipReader::Entry& e) {
    // One 8-byte value is taken for each classic field holding the 0xFFFFFFFF marker, in the order
    // uncompressed size, compressed size, offset; taking stops once fewer than 8 bytes remain.
    size_t q = 0;
    auto take = [&](uint64_t& v) {
        if (len - q < 8) return false;
        v = rd64(p + q);
        q += 8;
        return true;
    };
    uint64_t v = 0;
    if (e.usize == 0xFFFFFFFF && take(v)) e.usize = static_cast<uint32_t>(v);
    if (e.csize == 0xFFFFFFFF) {
        if (!take(v)) return;
        e.csize = static_cast<uint32_t>(v);
    }
    if (e.offset == 0xFFFFFFFF && take(v)) e.offset = v;
}

}  // namespace

bool ZipReader::open(const std::string& bytes) {
    data.assign(bytes.begin(), bytes.end());
    return parse();
}

bool ZipReader::open(const std::vector<uint8_t>& bytes) {
    data = bytes;
    return parse();
}

bool ZipReader::open(std::vector<uint8_t>&& bytes) {
    data = std::move(bytes);
    return parse();
}

bool ZipReader::open_file(const std::wstring& path) {
    entries.clear();
    names.clear();
    first_.clear();
    if (!read_file_bin(path, data)) {
        data.clear();
        return false;
    }
    return parse();
}

bool ZipReader::parse() {
    entries.clear();
    names.clear();
    first_.clear();
    read_total_ = 0;
    const size_t len = data.size();
    if (len < 22) return false;
    const uint8_t* d = data.data();

    // The search runs backward from len - 22, the last place a 22-byte end record fits; for len
    // 100000 it stops at 34000.
    size_t lowest = len > kEndSearch ? len - kEndSearch : 0;
    size_t eocd = len - 22;
    for (;;) {
        if (rd32(d + eocd) == kZipEndSig) break;
        if (eocd == lowest) return false;
        --eocd;
    }
    uint64_t count = rd16(d + eocd + 10);
    uint64_t dir_size = rd32(d + eocd + 12);
    uint64_t dir_off = rd32(d + eocd + 16);

    // The ZIP64 locator sits 20 bytes before the classic end record, with the record's offset at
    // +8; its values are used only when 56 bytes fit there and the signature matches.
    if (eocd >= 20 && rd32(d + eocd - 20) == kZip64LocatorSig) {
        uint64_t z64 = rd64(d + eocd - 20 + 8);
        if (z64 < len && len - z64 >= 56 && rd32(d + z64) == kZip64EndSig) {
            count = rd64(d + z64 + 32);
            dir_size = rd64(d + z64 + 40);
            dir_off = rd64(d + z64 + 48);
        }
    }
    if (dir_off > len || count == 0) return false;

    // The directory end is clamped to the data: dir_off 900, dir_size 500 and len 1000 give an end
    // of 1000.
    const size_t end = dir_off + std::min<uint64_t>(dir_size, len - dir_off);
    // As many as the directory can hold, not as many as it claims.
    const size_t expect = static_cast<size_t>(std::min<uint64_t>({count, kMaxEntries, (end - dir_off) / 46}));
    entries.reserve(expect);
    names.reserve(expect);
    first_.reserve(expect);
    size_t p = dir_off;
    // Each record has 46 fixed bytes. Parsing stops at a wrong signature, at name, extra or
    // comment bytes running past the end, at a budget refusal, or once count or kMaxEntries
    // entries have been read.
    while (end - p >= 46) {
        const uint8_t* h = d + p;
        if (rd32(h) != kZipCentralSig) break;
        Entry e;
        e.method = rd16(h + 10);
        e.crc = rd32(h + 16);
        e.csize = rd32(h + 20);
        e.usize = rd32(h + 24);
        size_t name_len = rd16(h + 28), extra_len = rd16(h + 30), comment_len = rd16(h + 32);
        e.offset = rd32(h + 42);
        if (name_len + extra_len + comment_len > end - p - 46) break;
        e.name = std::string_view(reinterpret_cast<const char*>(h + 46), name_len);
        if (work_ && !work_->charge(46 + name_len + extra_len + comment_len)) break;

        const uint8_t* x = h + 46 + name_len;
        size_t q = 0;
        // Extra blocks are a 4-byte tag and size followed by data, with the size clamped to what
        // is left; the first ZIP64 block ends the walk.
        while (extra_len - q >= 4) {
            uint16_t tag = rd16(x + q), size = rd16(x + q + 2);
            size_t avail = std::min<size_t>(size, extra_len - q - 4);
            if (tag == kZip64Tag) {
                read_zip64_extra(x + q + 4, avail, e);
                e.zip64 = true;
                break;
            }
            q += 4 + avail;
        }

        // emplace keeps an existing key, so a repeated name still maps to its first entry.
        first_.emplace(e.name, entries.size());
        names.emplace_back(e.name);
        entries.push_back(e);
        p += 46 + name_len + extra_len + comment_len;
        if (entries.size() >= count || entries.size() >= kMaxEntries) break;
    }
    return !entries.empty();
}

const ZipReader::Entry* ZipReader::find(const std::string& name) const {
    auto it = first_.find(name);
    return it == first_.end() ? nullptr : &entries[it->second];
}

bool ZipReader::has(const std::string& name) const {
    return find(name) != nullptr;
}

bool ZipReader::entry_data(const std::string& name, std::vector<uint8_t>& out) const {
    const Entry* found = find(name);
    // The limit is checked before reading, so the read that crosses it still completes and only
    // later reads fail.
    if (!found || read_total_ > kMaxReadTotal || (cancel_ && cancel_->load())) return false;
    if (work_ && !work_->charge(64)) return false;
    const Entry& e = *found;
    const size_t len = data.size();
    if (e.offset >= len || len - e.offset < 30) return false;
    const uint8_t* h = data.data() + e.offset;
    if (rd32(h) != kZipLocalSig) return false;
    // The local header's own name and extra lengths set where the data starts; they can differ
    // from the directory's.
    uint64_t start = e.offset + 30 + rd16(h + 26) + rd16(h + 28);
    if (start > len) return false;
    size_t n = static_cast<size_t>(std::min<uint64_t>(e.csize, len - start));
    const uint8_t* src = data.data() + start;
    if (e.method == 0) {
        out.assign(src, src + n);
        read_total_ += n;
        return !work_ || work_->charge(n);
    }
    if (e.method != 8) return false;
    // Deflated data is inflated with its output capped at kMaxInflate, and the bytes are added to
    // read_total_.
    return work_ ? z_inflate_auto(src, n, out, kMaxInflate, &read_total_, *work_)
                 : z_inflate_auto(src, n, out, kMaxInflate, &read_total_, cancel_);
}

bool ZipReader::read(const std::string& name, std::vector<uint8_t>& out) const {
    return entry_data(name, out);
}

bool ZipReader::read(const std::string& name, std::string& out) const {
    std::vector<uint8_t> bytes;
    if (!entry_data(name, bytes)) return false;
    out.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return true;
}

std::vector<std::string> ZipReader::match_prefix(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& n : names)
        if (n.compare(0, prefix.size(), prefix) == 0) out.push_back(n);
    std::sort(out.begin(), out.end());
    return out;
}
