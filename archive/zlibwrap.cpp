#include "archive/zlibwrap.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <zlib.h>

namespace {

constexpr size_t kInflateStep = 262144;       // free output kept before each call
constexpr size_t kInflateBuffer = 268435456;  // largest output buffer

struct FreeDeleter {
    void operator()(uint8_t* p) const { std::free(p); }
};

}  // namespace

uint32_t crc32_bytes(const void* data, size_t len) {
    uLong crc = crc32(0, Z_NULL, 0);
    const Bytef* p = static_cast<const Bytef*>(data);
    while (len > 0) {
        uInt n = len > (1u << 30) ? (1u << 30) : static_cast<uInt>(len);
        crc = crc32(crc, p, n);
        p += n;
        len -= n;
    }
    return static_cast<uint32_t>(crc);
}

uint32_t crc32_bytes(const std::vector<uint8_t>& data) {
    return crc32_bytes(data.data(), data.size());
}

namespace {

// Inflates into at most `limit` bytes of buffer; false when the stream does
// not end within it.
bool inflate_within(const uint8_t* in, size_t len, std::vector<uint8_t>& out, bool raw, size_t limit) {
    out.clear();
    if (len > UINT_MAX) return false;
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    if (inflateInit2(&zs, raw ? -15 : 15) != Z_OK) return false;
    zs.next_in = len ? const_cast<Bytef*>(in) : Z_NULL;
    zs.avail_in = static_cast<uInt>(len);

    // Grown by hand without zero-filling: most PDF streams are tiny, and the
    // free space kept for each call would otherwise be cleared every time.
    std::unique_ptr<uint8_t, FreeDeleter> buf;
    size_t cap = 0, produced = 0;
    bool ended = false;
    for (;;) {
        size_t need = produced + kInflateStep;
        if (need > limit) break;
        if (need > cap) {
            size_t grow = cap * 2 > need ? cap * 2 : need;
            if (grow > limit) grow = limit;
            uint8_t* p = static_cast<uint8_t*>(std::realloc(buf.get(), grow));
            if (!p) break;
            buf.release();
            buf.reset(p);
            cap = grow;
        }
        zs.next_out = buf.get() + produced;
        zs.avail_out = static_cast<uInt>(cap - produced);
        uInt in_before = zs.avail_in;
        int rc = inflate(&zs, Z_NO_FLUSH);
        size_t got = (cap - produced) - zs.avail_out;
        produced += got;
        if (rc == Z_STREAM_END) {
            ended = true;
            break;
        }
        if (rc == Z_OK) continue;
        // A buffer error with input left means no progress was possible this
        // time; without any progress at all it would repeat forever.
        if (rc == Z_BUF_ERROR && zs.avail_in > 0 && (zs.avail_in != in_before || got > 0)) continue;
        break;
    }
    inflateEnd(&zs);
    if (produced) out.assign(buf.get(), buf.get() + produced);
    return ended;
}

}  // namespace

bool z_inflate(const uint8_t* in, size_t len, std::vector<uint8_t>& out, bool raw) {
    return inflate_within(in, len, out, raw, kInflateBuffer);
}

bool z_inflate(const std::vector<uint8_t>& in, std::vector<uint8_t>& out, bool raw) {
    return z_inflate(in.data(), in.size(), out, raw);
}

bool z_inflate_auto(const uint8_t* in, size_t len, std::vector<uint8_t>& out, size_t max, uint64_t* work) {
    // A step past `max` is room enough to tell a stream of exactly `max` bytes
    // from a longer one, which is not inflated further.
    const size_t limit = max < kInflateBuffer - kInflateStep ? max + kInflateStep : kInflateBuffer;
    std::vector<uint8_t> temp;
    for (bool raw : {false, true}) {
        bool ended = inflate_within(in, len, temp, raw, limit);
        if (work) *work += temp.size();
        if (ended && !temp.empty() && temp.size() <= max) {
            out = std::move(temp);
            return true;
        }
        temp.clear();
    }
    return false;
}

bool z_inflate_auto(const std::vector<uint8_t>& in, std::vector<uint8_t>& out, size_t max, uint64_t* work) {
    return z_inflate_auto(in.data(), in.size(), out, max, work);
}

bool z_deflate(const std::vector<uint8_t>& in, std::vector<uint8_t>& out, int level) {
    if (in.size() > UINT_MAX) return false;
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    if (deflateInit(&zs, level) != Z_OK) return false;
    out.resize(deflateBound(&zs, static_cast<uLong>(in.size())) + 64);
    zs.next_in = in.empty() ? Z_NULL : const_cast<Bytef*>(in.data());
    zs.avail_in = static_cast<uInt>(in.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    if (deflate(&zs, Z_FINISH) != Z_STREAM_END) {
        deflateEnd(&zs);
        out.clear();
        return false;
    }
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return true;
}
