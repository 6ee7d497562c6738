// Builds small ZIP archives byte by byte, for tests that need exact control
// of the directory records (ZIP64, odd counts, foreign methods, comments).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <zlib.h>

namespace zipbuild {

struct Item {
    std::string name;
    std::string stored;   // the entry's data exactly as stored in the archive
    uint16_t method = 0;
    int alias_of = -1;    // >= 0: no data of its own, shares that earlier item's
};

struct Options {
    bool zip64 = false;             // ZIP64 extra fields, record and locator
    int announced = -1;             // entry count in the end record; -1: the real one
    std::string trailing;           // bytes after the end record (a comment)
};

inline void put16(std::string& s, uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
inline void put32(std::string& s, uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}
inline void put64(std::string& s, uint64_t v) {
    put32(s, static_cast<uint32_t>(v));
    put32(s, static_cast<uint32_t>(v >> 32));
}

// Raw deflate, as ZIP stores method 8.
inline std::string raw_deflate(const std::string& in) {
    z_stream zs{};
    deflateInit2(&zs, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&zs, in.size()) + 16, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    zs.avail_in = static_cast<uInt>(in.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// `mib` MiB of spaces deflated into a few KB per MiB: one fully flushed block
// of 1 MiB is repeated, since each such block compresses alike. Raw deflate
// (as ZIP stores it), or the zlib format.
inline std::string deflate_bomb(size_t mib, bool raw = true) {
    z_stream zs{};
    deflateInit2(&zs, 1, Z_DEFLATED, raw ? -15 : 15, 8, Z_DEFAULT_STRATEGY);
    std::string spaces(1 << 20, ' '), buf(1 << 20, '\0');
    auto step = [&](int flush) {
        zs.next_in = reinterpret_cast<Bytef*>(spaces.data());
        zs.avail_in = flush == Z_FINISH ? 0 : static_cast<uInt>(spaces.size());
        zs.next_out = reinterpret_cast<Bytef*>(buf.data());
        zs.avail_out = static_cast<uInt>(buf.size());
        deflate(&zs, flush);
        return buf.substr(0, buf.size() - zs.avail_out);
    };
    std::string bomb = mib ? step(Z_FULL_FLUSH) : std::string();
    if (mib > 1) {
        std::string block = step(Z_FULL_FLUSH);
        for (size_t i = 2; i <= mib; ++i) bomb += block;
    }
    bomb += step(Z_FINISH);
    deflateEnd(&zs);
    return bomb;
}

inline void put_local(std::string& zip, const Item& it, uint32_t crc) {
    put32(zip, 0x04034b50);
    put16(zip, 20);
    put16(zip, 0);
    put16(zip, it.method);
    put32(zip, 0);
    put32(zip, crc);
    put32(zip, static_cast<uint32_t>(it.stored.size()));
    put32(zip, static_cast<uint32_t>(it.stored.size()));
    put16(zip, static_cast<uint32_t>(it.name.size()));
    put16(zip, 0);
    zip += it.name;
    zip += it.stored;
}

inline std::string build(const std::vector<Item>& items, const Options& opt = {}) {
    std::string zip, dir;
    std::vector<uint64_t> offsets;
    for (const Item& item : items) {
        const Item& it = item.alias_of >= 0 ? items[static_cast<size_t>(item.alias_of)] : item;
        uint32_t crc = static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(it.stored.data()), static_cast<uInt>(it.stored.size())));
        uint64_t offset = item.alias_of >= 0 ? offsets[static_cast<size_t>(item.alias_of)] : zip.size();
        offsets.push_back(offset);
        uint32_t size32 = opt.zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(it.stored.size());
        if (item.alias_of < 0) put_local(zip, it, crc);

        std::string extra;
        if (opt.zip64) {
            put16(extra, 1);
            put16(extra, 24);
            put64(extra, it.stored.size());
            put64(extra, it.stored.size());
            put64(extra, offset);
        }
        put32(dir, 0x02014b50);
        put16(dir, 45);
        put16(dir, 45);
        put16(dir, 0);
        put16(dir, it.method);
        put32(dir, 0);
        put32(dir, crc);
        put32(dir, size32);
        put32(dir, size32);
        put16(dir, static_cast<uint32_t>(item.name.size()));
        put16(dir, static_cast<uint32_t>(extra.size()));
        put16(dir, 0);
        put16(dir, 0);
        put16(dir, 0);
        put32(dir, 0);
        put32(dir, opt.zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(offset));
        dir += item.name;
        dir += extra;
    }
    uint64_t dir_off = zip.size();
    zip += dir;
    uint64_t count = opt.announced >= 0 ? static_cast<uint64_t>(opt.announced) : items.size();
    if (opt.zip64) {
        uint64_t rec = zip.size();
        put32(zip, 0x06064b50);
        put64(zip, 44);
        put16(zip, 45);
        put16(zip, 45);
        put32(zip, 0);
        put32(zip, 0);
        put64(zip, count);
        put64(zip, count);
        put64(zip, dir.size());
        put64(zip, dir_off);
        put32(zip, 0x07064b50);
        put32(zip, 0);
        put64(zip, rec);
        put32(zip, 1);
    }
    put32(zip, 0x06054b50);
    put16(zip, 0);
    put16(zip, 0);
    put16(zip, opt.zip64 ? 0xFFFF : static_cast<uint32_t>(count));
    put16(zip, opt.zip64 ? 0xFFFF : static_cast<uint32_t>(count));
    put32(zip, opt.zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(dir.size()));
    put32(zip, opt.zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(dir_off));
    put16(zip, static_cast<uint32_t>(opt.trailing.size() > 0xFFFF ? 0xFFFF : opt.trailing.size()));
    zip += opt.trailing;
    return zip;
}

}  // namespace zipbuild
