#include "archive/zlibwrap.h"

#include <algorithm>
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
// not end within it, or when `cancel` is raised on the way.
bool inflate_within(const uint8_t* in, size_t len, std::vector<uint8_t>& out, bool raw, size_t limit,
                    const std::atomic<bool>* cancel = nullptr, Work* budget = nullptr) {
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
        if (cancel && cancel->load(std::memory_order_relaxed)) break;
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
        // A megabyte a call at most, so that a stop is seen within moments.
        const size_t room = std::min(cap - produced, 4 * kInflateStep);
        zs.avail_out = static_cast<uInt>(room);
        uInt in_before = zs.avail_in;
        int rc = inflate(&zs, Z_NO_FLUSH);
        size_t got = room - zs.avail_out;
        produced += got;
        if (budget && !budget->charge(got)) break;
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

namespace {

bool inflate_auto(const uint8_t* in, size_t len, std::vector<uint8_t>& out, size_t max, uint64_t* work,
                  const std::atomic<bool>* cancel, Work* budget) {
    // A step past `max` is room enough to tell a stream of exactly `max` bytes
    // from a longer one, which is not inflated further.
    const size_t limit = max < kInflateBuffer - kInflateStep ? max + kInflateStep : kInflateBuffer;
    std::vector<uint8_t> temp;
    for (bool raw : {false, true}) {
        bool ended = inflate_within(in, len, temp, raw, limit, cancel, budget);
        if (work) *work += temp.size();
        if (ended && !temp.empty() && temp.size() <= max) {
            out = std::move(temp);
            return true;
        }
        temp.clear();
    }
    return false;
}

}  // namespace

bool z_inflate_auto(const uint8_t* in, size_t len, std::vector<uint8_t>& out, size_t max, uint64_t* work,
                    const std::atomic<bool>* cancel) {
    return inflate_auto(in, len, out, max, work, cancel, nullptr);
}

bool z_inflate_auto(const uint8_t* in, size_t len, std::vector<uint8_t>& out, size_t max, uint64_t* total,
                    Work& budget) {
    return inflate_auto(in, len, out, max, total, budget.cancel, &budget);
}

bool z_inflate_auto(const std::vector<uint8_t>& in, std::vector<uint8_t>& out, size_t max, uint64_t* work,
                    const std::atomic<bool>* cancel) {
    return z_inflate_auto(in.data(), in.size(), out, max, work, cancel);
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

uint32_t crc32_join(uint32_t crc_a, uint32_t crc_b, uint64_t len_b) {
    // z_off_t is 32 bits wide on Windows; the pieces joined are far shorter.
    return static_cast<uint32_t>(crc32_combine(crc_a, crc_b, static_cast<z_off_t>(len_b)));
}

namespace {

constexpr size_t kWindow = 32768;           // the most a deflate match reaches back
constexpr size_t kTrialBytes = 65536;
constexpr size_t kTrialSlices = 4;
constexpr size_t kStoredBlock = 65535;      // the largest stored block

z_stream* zs_of(void* p) { return static_cast<z_stream*>(p); }

z_stream* new_raw_deflater(int level) {
    auto* zs = new z_stream;
    std::memset(zs, 0, sizeof *zs);
    if (deflateInit2(zs, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        delete zs;
        return nullptr;
    }
    return zs;
}

void free_deflater(void* p) {
    if (!p) return;
    deflateEnd(zs_of(p));
    delete zs_of(p);
}

// Runs the whole input through `zs` with `flush` at the end, growing `out`.
bool deflate_all(z_stream* zs, const uint8_t* in, size_t len, int flush, std::vector<uint8_t>& out) {
    out.resize(deflateBound(zs, static_cast<uLong>(len)) + 64);
    zs->next_in = len ? const_cast<Bytef*>(in) : Z_NULL;
    zs->avail_in = static_cast<uInt>(len);
    size_t produced = 0;
    for (;;) {
        if (produced == out.size()) out.resize(out.size() * 2);
        zs->next_out = out.data() + produced;
        zs->avail_out = static_cast<uInt>(out.size() - produced);
        int rc = deflate(zs, flush);
        produced = out.size() - zs->avail_out;
        if (rc == Z_STREAM_END) break;
        if (rc != Z_OK && rc != Z_BUF_ERROR) return false;
        // A flush is complete once zlib leaves output space unused.
        if (flush != Z_FINISH && zs->avail_in == 0 && zs->avail_out > 0) break;
    }
    out.resize(produced);
    return true;
}

}  // namespace

// The streams are made on first use: most entries are small and stored.
PieceDeflater::PieceDeflater() = default;

PieceDeflater::~PieceDeflater() {
    free_deflater(piece_);
    free_deflater(trial_);
}

bool PieceDeflater::deflate(const uint8_t* dict, size_t dict_len, const uint8_t* in, size_t len, bool last,
                            std::vector<uint8_t>& out) {
    if (!piece_) piece_ = new_raw_deflater(6);
    if (!piece_ || len > UINT_MAX) return false;
    z_stream* zs = zs_of(piece_);
    if (deflateReset(zs) != Z_OK) return false;
    if (dict_len > kWindow) {
        dict += dict_len - kWindow;
        dict_len = kWindow;
    }
    if (dict_len && deflateSetDictionary(zs, dict, static_cast<uInt>(dict_len)) != Z_OK) return false;
    return deflate_all(zs, in, len, last ? Z_FINISH : Z_SYNC_FLUSH, out);
}

bool PieceDeflater::worth_deflating(const uint8_t* in, size_t len) {
    if (!trial_) trial_ = new_raw_deflater(1);
    if (!trial_) return true;
    z_stream* zs = zs_of(trial_);
    // Slices spread over the data, so that a file whose head is noise but
    // whose body is text is still deflated.
    const size_t slice = kTrialBytes / kTrialSlices;
    size_t tried = 0, produced = 0;
    for (size_t k = 0; k < kTrialSlices; ++k) {
        size_t at = len / kTrialSlices * k;
        size_t n = len - at < slice ? len - at : slice;
        if (n == 0) continue;
        if (deflateReset(zs) != Z_OK || !deflate_all(zs, in + at, n, Z_FINISH, scratch_)) return true;
        tried += n;
        produced += scratch_.size();
    }
    // Three percent is about what a JPEG or a ZIP still gives up.
    return produced + tried / 32 < tried;
}

void z_stored_piece(const uint8_t* in, size_t len, bool last, std::vector<uint8_t>& out) {
    do {
        size_t n = len < kStoredBlock ? len : kStoredBlock;
        bool final_block = last && n == len;
        out.push_back(final_block ? 1 : 0);  // BFINAL, BTYPE 00, then the byte boundary
        out.push_back(static_cast<uint8_t>(n));
        out.push_back(static_cast<uint8_t>(n >> 8));
        out.push_back(static_cast<uint8_t>(~n));
        out.push_back(static_cast<uint8_t>(~n >> 8));
        out.insert(out.end(), in, in + n);
        in += n;
        len -= n;
    } while (len > 0);
}
