/*
 * Checks the zlib wrappers: crc32_bytes, z_deflate at a given level, z_inflate with a flag
 * choosing raw or zlib-wrapped input, and z_inflate_auto, which accepts either form under an
 * output limit and can add its inflating to a caller's work counter. The tests fix that
 * z_inflate_auto leaves its output untouched when it refuses and that refused attempts still count
 * as work. They also fix that z_inflate keeps partial output on a truncated stream and stops at a
 * 256 MiB bound.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <zlib.h>

#include "archive/zlibwrap.h"
#include "zipreader/zip_builder.h"

namespace {

std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST(ZlibWrap, Crc32) {
    // 0xCBF43926 is the standard CRC-32 check value for "123456789"; no bytes give 0.
    EXPECT_EQ(crc32_bytes(bytes("123456789")), 0xCBF43926u);
    EXPECT_EQ(crc32_bytes(nullptr, 0), 0u);
}

TEST(ZlibWrap, DeflateThenInflateBothFormats) {
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "第" + std::to_string(i) + "行 line\n";
    std::vector<uint8_t> packed, back;
    ASSERT_TRUE(z_deflate(bytes(text), packed, 9));
    // The repetitive lines must shrink to under a quarter of their size at level 9.
    EXPECT_LT(packed.size(), text.size() / 4);
    ASSERT_TRUE(z_inflate(packed, back, false));
    EXPECT_EQ(std::string(back.begin(), back.end()), text);
    // With the raw flag set, the zlib header is not accepted.
    EXPECT_FALSE(z_inflate(packed, back, true));

    // Without the 2-byte header and 4-byte trailer it is raw deflate.
    std::vector<uint8_t> raw(packed.begin() + 2, packed.end() - 4);
    ASSERT_TRUE(z_inflate(raw, back, true));
    EXPECT_EQ(back.size(), text.size());
    back.clear();
    ASSERT_TRUE(z_inflate_auto(raw, back, kMaxInflate));
    EXPECT_EQ(back.size(), text.size());

    // Level -1 is zlib's default; empty input still makes a stream that inflates to nothing, while
    // level 42 is refused.
    ASSERT_TRUE(z_deflate({}, packed, -1));
    ASSERT_TRUE(z_inflate(packed, back, false));
    EXPECT_TRUE(back.empty());
    EXPECT_FALSE(z_deflate(bytes("x"), packed, 42));
}

TEST(ZlibWrap, AutoRefusesAndLeavesOutputAlone) {
    std::vector<uint8_t> packed, empty_packed;
    ASSERT_TRUE(z_deflate(bytes(std::string(1000, 'a')), packed, 6));
    ASSERT_TRUE(z_deflate({}, empty_packed, 6));
    const std::vector<uint8_t> keep = bytes("keep");
    struct Case { std::vector<uint8_t> in; size_t max; };
    // The refusals are 1000 bytes against a 999 limit, a stream inflating to zero bytes, input
    // that is no deflate, and no input at all.
    for (const Case& c : {Case{packed, 999}, Case{empty_packed, 100}, Case{bytes("not compressed at all"), 100}, Case{{}, 100}}) {
        std::vector<uint8_t> out = keep;
        EXPECT_FALSE(z_inflate_auto(c.in, out, c.max));
        EXPECT_EQ(out, keep);
    }
    std::vector<uint8_t> out;
    // The same 1000 bytes pass when the limit equals their size.
    EXPECT_TRUE(z_inflate_auto(packed, out, 1000));

    // Limits past the first output step: exactly the size passes, a byte less does not.
    std::vector<uint8_t> big(3u << 20, 'q');
    ASSERT_TRUE(z_deflate(big, packed, 6));
    EXPECT_TRUE(z_inflate_auto(packed, out, big.size()));
    EXPECT_EQ(out.size(), big.size());
    EXPECT_FALSE(z_inflate_auto(packed, out, big.size() - 1));
}

// A refused stream still cost its inflating: the caller's budget must see it.
TEST(ZlibWrap, AutoCountsTheWorkOfRefusedAttempts) {
    std::string packed = zipbuild::deflate_bomb(8);
    std::vector<uint8_t> in(packed.begin(), packed.end()), out;
    uint64_t work = 0;
    EXPECT_FALSE(z_inflate_auto(in, out, 1 << 20, &work));
    EXPECT_TRUE(out.empty());
    // The refused attempt counted a little past the 1 MiB limit, not the whole 8 MiB the stream
    // inflates to.
    EXPECT_GT(work, 1u << 20);
    EXPECT_LT(work, 2u << 20);
    work = 0;
    ASSERT_TRUE(z_inflate_auto(in, out, 8 << 20, &work));
    EXPECT_EQ(work, 8u << 20);
}

TEST(ZlibWrap, TruncatedStreamKeepsPartialOutput) {
    std::string text;
    for (int i = 0; i < 50000; ++i) text += std::to_string(i * 7919 % 10007);
    std::vector<uint8_t> packed, out;
    ASSERT_TRUE(z_deflate(bytes(text), packed, 6));
    packed.resize(packed.size() / 2);
    EXPECT_FALSE(z_inflate(packed, out, false));
    EXPECT_GT(out.size(), 0u);
    EXPECT_LT(out.size(), text.size());
    // What came out is an exact prefix of the text.
    EXPECT_EQ(0, std::memcmp(out.data(), text.data(), out.size()));
}

TEST(ZlibWrap, InflateStopsAtTheBufferBound) {
    std::string zlib_form = zipbuild::deflate_bomb(300, false);
    std::vector<uint8_t> bomb(zlib_form.begin(), zlib_form.end());
    std::vector<uint8_t> out;
    EXPECT_FALSE(z_inflate(bomb, out, false));
    // z_inflate takes no limit, yet the larger bomb stops between 200 and 256 MiB of output.
    EXPECT_GT(out.size(), 200u << 20);
    EXPECT_LE(out.size(), 256u << 20);
}

}  // namespace
