#include "archive/zipwriter.h"

#include <ctime>

#include "archive/zipformat.h"
#include "archive/zlibwrap.h"
#include "core/bytes.h"
#include "core/util.h"

namespace {

constexpr uint16_t kVersion = 20;
constexpr uint16_t kVersionZip64 = 45;
// "Made by" names VFAT (14), not MS-DOS (0): Info-ZIP unzip as Linux
// distributions ship it reads names from MS-DOS hosts as code page 437 even
// when bit 11 says UTF-8, and garbles Chinese names. Attributes read the same.
constexpr uint16_t kMadeByHost = 14 << 8;
constexpr uint16_t kFlagUtf8 = 0x0800;

// A 32-bit field holding this value (or a 16-bit count holding 0xFFFF) says
// the real value is in a ZIP64 field, so the value itself already needs one.
constexpr uint64_t kMax32 = 0xFFFFFFFFu;
constexpr uint64_t kMax16 = 0xFFFFu;

constexpr size_t kDeflateMin = 512;
constexpr size_t kZlibHeader = 2;
constexpr size_t kZlibTrailer = 4;

const char kWriteFailed[] = "磁盘写入失败（空间不足或路径无权限）";

void put_bytes(std::vector<uint8_t>& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }

// The classic field's value: the number itself, or the marker when it goes
// to the ZIP64 extra field.
uint64_t field32(uint64_t v) { return v >= kMax32 ? kMax32 : v; }

std::tm local_now() {
    std::tm tm{};
    if (!os::local_time(os::now(), tm)) {
        tm.tm_year = 80;
        tm.tm_mday = 1;
    }
    return tm;
}

void put_central(std::vector<uint8_t>& b, const ZipWriter::Cent& c) {
    std::vector<uint8_t> extra;
    for (uint64_t v : {c.usize, c.csize, c.offset})
        if (v >= kMax32) put64(extra, v);
    uint16_t version = extra.empty() ? kVersion : kVersionZip64;

    put32(b, kZipCentralSig);
    put16(b, kMadeByHost | version);
    put16(b, version);
    put16(b, kFlagUtf8);
    put16(b, c.method);
    put16(b, c.time);
    put16(b, c.date);
    put32(b, c.crc);
    put32(b, field32(c.csize));
    put32(b, field32(c.usize));
    put16(b, c.name.size());
    put16(b, extra.empty() ? 0 : 4 + extra.size());
    put16(b, 0);  // comment length
    put16(b, 0);  // disk number start
    put16(b, 0);  // internal attributes
    put32(b, 0);  // external attributes
    put32(b, field32(c.offset));
    put_bytes(b, c.name);
    if (!extra.empty()) {
        put16(b, kZip64Tag);
        put16(b, extra.size());
        b.insert(b.end(), extra.begin(), extra.end());
    }
}

// The ZIP64 end record and its locator, placed right after the directory,
// then the classic end record with the values that fit.
void put_end(std::vector<uint8_t>& b, uint64_t count, uint64_t dir_size, uint64_t dir_offset) {
    if (count >= kMax16 || dir_size >= kMax32 || dir_offset >= kMax32) {
        uint64_t record = dir_offset + dir_size;
        put32(b, kZip64EndSig);
        put64(b, 44);  // size of the record after this field
        put16(b, kMadeByHost | kVersionZip64);
        put16(b, kVersionZip64);
        put32(b, 0);   // this disk
        put32(b, 0);   // disk where the directory starts
        put64(b, count);
        put64(b, count);
        put64(b, dir_size);
        put64(b, dir_offset);

        put32(b, kZip64LocatorSig);
        put32(b, 0);   // disk holding the ZIP64 end record
        put64(b, record);
        put32(b, 1);   // number of disks
    }
    uint64_t count16 = count >= kMax16 ? kMax16 : count;
    put32(b, kZipEndSig);
    put16(b, 0);
    put16(b, 0);
    put16(b, count16);
    put16(b, count16);
    put32(b, field32(dir_size));
    put32(b, field32(dir_offset));
    put16(b, 0);  // comment length
}

uint16_t dos_time_of(const std::tm& tm) {
    return static_cast<uint16_t>(tm.tm_hour * 2048 + tm.tm_min * 32 + tm.tm_sec / 2);
}

uint16_t dos_date_of(const std::tm& tm) {
    int year = tm.tm_year + 1900;
    if (year < 1980) year = 1980;
    return static_cast<uint16_t>((year - 1980) * 512 + (tm.tm_mon + 1) * 32 + tm.tm_mday);
}

}  // namespace

uint16_t dos_time_now() { return dos_time_of(local_now()); }

uint16_t dos_date_now() { return dos_date_of(local_now()); }

ZipWriter::~ZipWriter() {
    if (is_open) close();
}

bool ZipWriter::open(const std::wstring& p) {
    path = p;
    make_dirs(path_parent(path));
    total = 0;
    entries.clear();
    if (!file.create(path)) {
        is_open = false;
        error = "无法创建压缩文件：" + u8(path);
        return false;
    }
    is_open = true;
    return true;
}

bool ZipWriter::write_raw(const void* data, size_t length) {
    if (length == 0) return true;
    if (!file.write(data, length)) {
        error = kWriteFailed;
        return false;
    }
    total += length;
    return true;
}

bool ZipWriter::write_local(const Cent& c, const uint8_t* data) {
    bool zip64 = c.usize >= kMax32 || c.csize >= kMax32;
    std::vector<uint8_t> h;
    h.reserve(30 + c.name.size() + 20);
    put32(h, kZipLocalSig);
    put16(h, zip64 ? kVersionZip64 : kVersion);
    put16(h, kFlagUtf8);
    put16(h, c.method);
    put16(h, c.time);
    put16(h, c.date);
    put32(h, c.crc);
    // A ZIP64 local header carries both sizes in its extra field.
    put32(h, zip64 ? kMax32 : c.csize);
    put32(h, zip64 ? kMax32 : c.usize);
    put16(h, c.name.size());
    put16(h, zip64 ? 20 : 0);
    put_bytes(h, c.name);
    if (zip64) {
        put16(h, kZip64Tag);
        put16(h, 16);
        put64(h, c.usize);
        put64(h, c.csize);
    }
    return write_raw(h.data(), h.size()) && write_raw(data, c.csize);
}

bool ZipWriter::add_bytes(const std::string& name, const std::vector<uint8_t>& bytes) {
    if (!is_open) {
        error = "压缩文件尚未打开";
        return false;
    }
    Cent c;
    c.name = sanitize_rel_path(name);
    if (c.name.empty()) return true;
    c.crc = crc32_bytes(bytes);
    c.usize = bytes.size();

    // The raw deflate stream is the zlib output without its header and
    // Adler-32 trailer.
    std::vector<uint8_t> z;
    const uint8_t* data = bytes.data();
    c.csize = bytes.size();
    if (bytes.size() >= kDeflateMin && z_deflate(bytes, z, 6) &&
        z.size() >= kZlibHeader + kZlibTrailer &&
        z.size() - kZlibHeader - kZlibTrailer < bytes.size()) {
        c.method = 8;
        data = z.data() + kZlibHeader;
        c.csize = z.size() - kZlibHeader - kZlibTrailer;
    }
    // One reading of the clock for time and date, so that both headers agree
    // and an entry written at midnight does not pair 23:59 with the next day.
    const std::tm now = local_now();
    c.time = dos_time_of(now);
    c.date = dos_date_of(now);
    c.offset = total;
    if (!write_local(c, data)) return false;
    entries.push_back(std::move(c));
    return true;
}

bool ZipWriter::add_text(const std::string& name, const std::string& text) {
    return add_bytes(name, std::vector<uint8_t>(text.begin(), text.end()));
}

bool ZipWriter::add_file(const std::string& name, const std::wstring& src) {
    std::vector<uint8_t> bytes;
    if (!read_file_bin(src, bytes)) {
        error = "读取失败，跳过：" + u8(path_filename(src));
        return false;
    }
    return add_bytes(name, bytes);
}

bool ZipWriter::close() {
    if (!is_open) return true;
    is_open = false;
    uint64_t dir_offset = total;

    std::vector<uint8_t> dir;
    for (const Cent& c : entries) put_central(dir, c);
    if (!write_raw(dir.data(), dir.size())) {
        file.close();
        return false;
    }
    std::vector<uint8_t> end;
    put_end(end, entries.size(), dir.size(), dir_offset);
    bool ok = write_raw(end.data(), end.size());
    file.close();
    return ok;
}
