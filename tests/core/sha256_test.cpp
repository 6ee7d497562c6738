/*
 * Checks the SHA-256 stream and file hashers against known digests, once with the portable block
 * function and once with SHA-NI. The Sha256Paths fixture selects the process-wide path with
 * sha256::use before each parameterised test and restores the earlier choice afterwards. Tests
 * that don't take the parameter run on whatever path is current. A seeded random test compares the
 * two paths directly.
 */
#include <gtest/gtest.h>

#include <random>

#include "common/testkit.h"
#include "core/sha256.h"

namespace {

// Hashes the whole message in one update, which gives the reference for the piece-size tests.
std::string hex_of(const std::string& msg) {
    Sha256Stream s;
    s.update(msg.data(), msg.size());
    return s.finish_hex();
}

// Runs a test once on each block function; the SHA-NI run is skipped on a CPU
// without the extensions, and the process's own choice is restored after.
class Sha256Paths : public ::testing::TestWithParam<sha256::Path> {
protected:
    void SetUp() override {
        saved_ = sha256::current();
        // use returns false for a path this CPU can't run, and the test is skipped.
        if (!sha256::use(GetParam())) GTEST_SKIP() << "the CPU has no SHA extensions";
    }
    void TearDown() override { sha256::use(saved_); }

private:
    sha256::Path saved_ = sha256::Path::portable;
};

std::string path_name(const ::testing::TestParamInfo<sha256::Path>& p) {
    return p.param == sha256::Path::sha_ni ? "ShaNi" : "Portable";
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(BothPaths, Sha256Paths,
                         ::testing::Values(sha256::Path::portable, sha256::Path::sha_ni), path_name);

TEST_P(Sha256Paths, StandardExamples) {
    EXPECT_EQ(hex_of(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(hex_of("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // At 56 bytes the padding byte and the 8-byte length no longer fit in one 64-byte block (56 +
    // 1 + 8 > 64), so a second block is needed.
    EXPECT_EQ(hex_of("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),  // 56 bytes
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    // Many blocks handed over in one call.
    EXPECT_EQ(hex_of(std::string(1000000, 'a')),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Sha256, PiecesGiveTheSameDigest) {
    std::string msg;
    // Byte i is i*7+3 cut to a char, so the bytes vary across the message.
    for (int i = 0; i < 1000; ++i) msg += static_cast<char>(i * 7 + 3);
    const std::string whole = hex_of(msg);
    // Pieces of 1, 63, 64 and 65 bytes put update calls below, at and across the 64-byte block
    // size. For example, 1000 bytes in 64-byte pieces ends with a 40-byte piece.
    for (size_t piece : {1u, 63u, 64u, 65u}) {
        Sha256Stream s;
        for (size_t i = 0; i < msg.size(); i += piece)
            s.update(msg.data() + i, std::min(piece, msg.size() - i));
        // A zero-length update after all the data must leave the digest unchanged.
        s.update(msg.data(), 0);
        EXPECT_EQ(s.finish_hex(), whole) << piece;
    }
}

TEST_P(Sha256Paths, FileDigestMatchesSha256sum) {
    // Digests computed with coreutils sha256sum over the same bytes.
    struct Case { size_t size; const char* digest; };
    // Sizes 55, 56 and 64 sit on padding and block boundaries. 3*1048576+17 is 49152 full blocks
    // plus a 17-byte tail.
    const Case cases[] = {
        {0, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {1, "ca358758f6d27e6cf45272937977a748fd88391db679ceda7dc7bf1f005ee879"},
        {55, "8aa994584139d128848eeebc4e815639ba5ab6e6e39574195a63ac4f14f7c43b"},
        {56, "ad574708f75c044c9b85de64cb568ee7711ff4f36448c6242f053ba8f6cc2b63"},
        {64, "c6ab9724ade5b6a7a1edfffb12f3aa9181351355af8fd08c919952ad211339dd"},
        {3 * 1048576 + 17, "27f3f0120d4a72b66e7b58152c631644bd689231ebd4487469b59226f1be13af"},
    };
    testkit::TempDir t;
    for (const Case& c : cases) {
        std::string bytes(c.size, '\0');
        // Byte i is (i*31+7) mod 256, the pattern these digests were computed over.
        for (size_t i = 0; i < c.size; ++i) bytes[i] = static_cast<char>((i * 31 + 7) & 0xFF);
        std::wstring p = t / ("f" + std::to_string(c.size));
        testkit::write(p, bytes);
        EXPECT_EQ(sha256_file(p), c.digest) << c.size;
    }
    // A missing file or a folder gives an empty string rather than a digest.
    EXPECT_EQ(sha256_file(t / "missing"), "");
    EXPECT_EQ(sha256_file(t.path()), "");
}

TEST(Sha256, PathsAgreeOnRandomMessages) {
    if (!sha256::has_sha_ni()) GTEST_SKIP() << "the CPU has no SHA extensions";
    const sha256::Path saved = sha256::current();
    // The fixed seed keeps the 200 messages, each 0 to 2999 bytes long, the same on every run.
    std::mt19937 rng(1234);
    for (int round = 0; round < 200; ++round) {
        std::string msg(rng() % 3000, '\0');
        for (char& c : msg) c = static_cast<char>(rng());
        sha256::use(sha256::Path::portable);
        const std::string portable = hex_of(msg);
        sha256::use(sha256::Path::sha_ni);
        EXPECT_EQ(hex_of(msg), portable) << msg.size();
    }
    // The loop leaves sha_ni selected, so the earlier choice is put back.
    sha256::use(saved);
}
