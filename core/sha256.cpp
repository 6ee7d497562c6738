/*
 * Computes SHA-256 over a stream of bytes. Sha256Stream::update gathers input into 64-byte blocks
 * and passes whole blocks to compress. compress calls through the atomic pointer g_compress, which
 * targets either a portable routine or one using x86 SHA instructions; CPU detection picks the
 * pointer at static initialisation, and sha256::use can change it. finish pads, appends the bit
 * length and reads the digest from the state. sha256_file hashes a file in 1 MiB reads and returns
 * lowercase hex, or an empty string when the file cannot be read.
 */
#include "core/sha256.h"

#include <atomic>
#include <cstring>
#include <memory>

#include "core/os.h"

#if defined(__x86_64__) || defined(__i386__)
#define QF_X86 1
#include <cpuid.h>
#include <immintrin.h>
#else
#define QF_X86 0
#endif

namespace {

alignas(16) const uint32_t K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// n must lie in 1..31 because a shift by 32 is undefined. Every caller passes a constant in that
// range.
inline uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Handles blocks 64-byte blocks in turn: the 16 big-endian words are expanded to 64, run through
// 64 rounds, and added into state. blocks == 0 does nothing.
void compress_portable(uint32_t* state, const uint8_t* block, size_t blocks) {
    for (; blocks > 0; --blocks, block += 64) {
        uint32_t w[64];
        for (int i = 0; i < 16; ++i)
            w[i] = (uint32_t(block[i * 4]) << 24) | (uint32_t(block[i * 4 + 1]) << 16) |
                   (uint32_t(block[i * 4 + 2]) << 8) | uint32_t(block[i * 4 + 3]);
        for (int i = 16; i < 64; ++i) {
            uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        for (int i = 0; i < 64; ++i) {
            uint32_t S1 = rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25);
            uint32_t ch = (e & f) ^ (~e & g);
            uint32_t t1 = h + S1 + ch + K[i] + w[i];
            uint32_t S0 = rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22);
            uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
            uint32_t t2 = S0 + maj;
            h = g, g = f, f = e, e = d + t1, d = c, c = b, b = a, a = t1 + t2;
        }
        state[0] += a, state[1] += b, state[2] += c, state[3] += d;
        state[4] += e, state[5] += f, state[6] += g, state[7] += h;
    }
}

#if QF_X86
// The SHA extensions keep the state as ABEF/CDGH halves and take the
// message four words at a time; sha256rnds2 does two rounds per call.
__attribute__((target("sha,sse4.1,ssse3"))) void compress_sha_ni(uint32_t* state, const uint8_t* block,
                                                                size_t blocks) {
    const __m128i swap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
    __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
    // These shuffles reorder the eight state words into the ABEF and CDGH halves the instructions
    // expect; the stores at the end undo this.
    __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
    __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
    for (; blocks > 0; --blocks, block += 64) {
        // Kept so it can be added back after the 64 rounds, as the portable loop adds a..h into
        // state.
        const __m128i abef_in = abef, cdgh_in = cdgh;
        __m128i w[4];
#pragma GCC unroll 16
        // Each g covers four message words and four rounds. w keeps the latest sixteen words as a
        // ring of four vectors, so from g = 4 on, new words come from w before the oldest slot is
        // overwritten.
        for (int g = 0; g < 16; ++g) {
            __m128i m;
            if (g < 4) {
                m = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * g)), swap);
            } else {
                m = _mm_sha256msg1_epu32(w[g & 3], w[(g + 1) & 3]);
                m = _mm_add_epi32(m, _mm_alignr_epi8(w[(g + 3) & 3], w[(g + 2) & 3], 4));
                m = _mm_sha256msg2_epu32(m, w[(g + 3) & 3]);
            }
            w[g & 3] = m;
            __m128i wk = _mm_add_epi32(m, _mm_loadu_si128(reinterpret_cast<const __m128i*>(K + 4 * g)));
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, wk);
            // Shuffle 0x0E brings the upper two words of wk down for the second pair of rounds.
            abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(wk, 0x0E));
        }
        abef = _mm_add_epi32(abef, abef_in);
        cdgh = _mm_add_epi32(cdgh, cdgh_in);
    }
    __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

// All three flags are required because compress_sha_ni is compiled for the SHA, SSE4.1 and SSSE3
// targets together. A CPU that fails leaf 7 gives false.
bool cpu_has_sha_ni() {
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    const bool ssse3 = c & (1u << 9), sse41 = c & (1u << 19);
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    return ssse3 && sse41 && (b & (1u << 29));
}
#else
// Never selected here: cpu_has_sha_ni returns false, so use refuses sha_ni.
void compress_sha_ni(uint32_t*, const uint8_t*, size_t) {}
bool cpu_has_sha_ni() { return false; }
#endif

using CompressFn = void (*)(uint32_t*, const uint8_t*, size_t);

CompressFn chosen() { return cpu_has_sha_ni() ? compress_sha_ni : compress_portable; }

// Set once during static initialisation. compress loads it relaxed because only the pointer itself
// is shared.
std::atomic<CompressFn> g_compress{chosen()};

void compress(uint32_t* state, const uint8_t* block, size_t blocks) {
    g_compress.load(std::memory_order_relaxed)(state, block, blocks);
}

}  // namespace

namespace sha256 {

bool has_sha_ni() { return cpu_has_sha_ni(); }

// Asking for sha_ni on a CPU without it fails and leaves the current choice in place, while
// portable always succeeds. The change reaches every stream and thread from its next compress
// call.
bool use(Path path) {
    if (path == Path::sha_ni && !cpu_has_sha_ni()) return false;
    g_compress = path == Path::sha_ni ? compress_sha_ni : compress_portable;
    return true;
}

Path current() { return g_compress.load() == compress_sha_ni ? Path::sha_ni : Path::portable; }

}  // namespace sha256

Sha256Stream::Sha256Stream()
    : state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19},
      buffer_{} {}

// bits_ counts every byte passed in, including finish's own padding. Example: with fill_ = 60 and
// count = 10, 4 bytes complete the buffer, it is compressed, and the remaining 6 are stored with
// fill_ = 6.
void Sha256Stream::update(const void* data, uint64_t count) {
    if (count == 0) return;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    bits_ += count * 8;
    if (fill_ > 0) {
        uint64_t take = 64 - fill_ < count ? 64 - fill_ : count;
        memcpy(buffer_ + fill_, p, static_cast<size_t>(take));
        fill_ += take, p += take, count -= take;
        if (fill_ < 64) return;
        compress(state_, buffer_, 1);
        fill_ = 0;
    }
    if (count >= 64) {
        compress(state_, p, static_cast<size_t>(count / 64));
        p += count / 64 * 64;
        count %= 64;
    }
    memcpy(buffer_, p, static_cast<size_t>(count));
    fill_ = count;
}

std::vector<uint8_t> Sha256Stream::finish() {
    // bits is captured first because the update calls below also raise bits_.
    uint64_t bits = bits_;
    uint8_t pad[72] = {0x80};
    // Padding brings the total to 56 mod 64 so the 8-byte length ends a block. fill_ = 10 gives 46
    // pad bytes and one block; fill_ = 60 gives 60 pad bytes and two blocks.
    size_t padlen = fill_ < 56 ? 56 - fill_ : 120 - fill_;
    uint8_t len[8];
    for (int i = 0; i < 8; ++i) len[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    update(pad, padlen);
    update(len, 8);
    std::vector<uint8_t> out(32);
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 4; ++j) out[i * 4 + j] = static_cast<uint8_t>(state_[i] >> (24 - 8 * j));
    // The stream is not reset: its state now includes the padding, so a second finish or further
    // update gives a different result.
    return out;
}

std::string Sha256Stream::finish_hex() {
    static const char hex[] = "0123456789abcdef";
    std::string s;
    for (uint8_t b : finish()) {
        s += hex[b >> 4];
        s += hex[b & 15];
    }
    return s;
}

// Returns "" when the file cannot be opened or a read fails. An empty file yields the hash of
// empty input.
std::string sha256_file(const std::wstring& path) {
    os::File f;
    if (!f.open_read(path)) return "";
    // One buffer per thread, kept: allocating (and zeroing) it per file cost
    // more than hashing a small file.
    constexpr size_t kChunk = 1 << 20;
    thread_local std::unique_ptr<uint8_t[]> buf;
    // new without () leaves the bytes uninitialised, but only bytes that a read has filled are
    // hashed.
    if (!buf) buf.reset(new uint8_t[kChunk]);
    Sha256Stream st;
    for (;;) {
        size_t got = 0;
        if (!f.read(buf.get(), kChunk, got)) return "";
        if (got == 0) break;
        st.update(buf.get(), got);
    }
    return st.finish_hex();
}
