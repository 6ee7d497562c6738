/*
 * Exercises ZipReader on a fixture archive and on archives built in memory by zipbuild. Opening
 * finds the end record and central directory and fills entries and names. read() then finds an
 * entry by exact name and returns its stored or inflated bytes. The tests fix which broken
 * archives open refuses, and that a later open replaces the earlier entries and restarts the read
 * budget. They also fix that every read of one archive counts against a shared budget reported by
 * work(), and that a flag given to set_cancel fails reads while it is true.
 */
#include <gtest/gtest.h>

#include "archive/zipreader.h"
#include "archive/zlibwrap.h"
#include "common/testkit.h"
#include "zipreader/zip_builder.h"

namespace {

using zipbuild::Item;

// Reads an entry that must exist; a failed read is reported with the entry's name, and whatever
// the read left in the local string is returned.
std::string read_str(const ZipReader& z, const std::string& name) {
    std::string out;
    EXPECT_TRUE(z.read(name, out)) << name;
    return out;
}

TEST(ZipReader, ReadsArchiveMadeByZipTool) {
    // Made by Info-ZIP: hello.txt deflated, stored.bin stored, nested names.
    ZipReader z;
    ASSERT_TRUE(z.open_file(testkit::fixture("text/zip_infozip.zip")));
    EXPECT_EQ(z.entries.size(), z.names.size());
    EXPECT_TRUE(z.has("hello.txt"));
    // Names match byte for byte, so a change of case finds nothing.
    EXPECT_FALSE(z.has("HELLO.txt"));
    std::string hello = read_str(z, "hello.txt");
    EXPECT_EQ(hello.substr(0, 16), "Hello, 翎卷阁");
    // Sixteen leading bytes plus 3000 more, so the whole deflated entry came back, not just its
    // start.
    EXPECT_EQ(hello.size(), 3000u + 16u);
    // The explicit length of 10 keeps the embedded zero byte, where a plain literal would end the
    // string.
    EXPECT_EQ(read_str(z, "stored.bin"), std::string("\x00\x01\x02stored\xFF", 10));
    std::string missing;
    EXPECT_FALSE(z.read("nope.txt", missing));
    // Method 8 is deflate, which is how the fixture holds hello.txt.
    for (const auto& e : z.entries) EXPECT_TRUE(e.name != "hello.txt" || e.method == 8);
}

TEST(ZipReader, MatchPrefixSortsInByteOrder) {
    ZipReader z;
    ASSERT_TRUE(z.open_file(testkit::fixture("text/zip_infozip.zip")));
    std::vector<std::string> want = {"ppt/slides/slide10.xml", "ppt/slides/slide2.xml"};
    // Byte order puts slide10 before slide2 because '1' sorts before '2'.
    EXPECT_EQ(z.match_prefix("ppt/slides/slide"), want);
    EXPECT_TRUE(z.match_prefix("Ppt/").empty());
}

TEST(ZipReader, DeflatedEntriesInBothFormats) {
    std::string text(5000, 'x');
    std::vector<uint8_t> zlib_form;
    // zlib_form carries the zlib header and trailer while raw_deflate gives a bare deflate stream;
    // read must accept both under method 8.
    ASSERT_TRUE(z_deflate(std::vector<uint8_t>(text.begin(), text.end()), zlib_form, 6));
    std::string raw = zipbuild::raw_deflate(text);
    ZipReader z;
    ASSERT_TRUE(z.open(zipbuild::build({{"raw.txt", raw, 8},
                                        {"zlib.txt", std::string(zlib_form.begin(), zlib_form.end()), 8},
                                        {"plain.txt", "abc", 0}})));
    EXPECT_EQ(read_str(z, "raw.txt"), text);
    EXPECT_EQ(read_str(z, "zlib.txt"), text);
    EXPECT_EQ(read_str(z, "plain.txt"), "abc");
}

TEST(ZipReader, EntriesThatCannotBeRead) {
    std::string out = "untouched";
    ZipReader z;
    ASSERT_TRUE(z.open(zipbuild::build({
        {"bzip2.bin", "BZh91AY&SY", 12},
        {"lzma.bin", "\x09\x14\x05\x00]\x00\x00", 14},
        {"empty.txt", zipbuild::raw_deflate(""), 8},
        {"garbage.bin", "\xFF\xFF\xFF\xFF not deflate", 8},
        {"empty-stored.txt", "", 0},
    })));
    // Methods 12 and 14 are not decoded, so read fails for them.
    EXPECT_FALSE(z.read("bzip2.bin", out));
    EXPECT_FALSE(z.read("lzma.bin", out));
    EXPECT_FALSE(z.read("empty.txt", out));  // inflates to zero bytes
    EXPECT_FALSE(z.read("garbage.bin", out));
    // A stored entry of zero bytes is a success, unlike a deflated one that inflates to nothing.
    EXPECT_TRUE(z.read("empty-stored.txt", out));
    EXPECT_EQ(out, "");
}

TEST(ZipReader, EndRecordSearchReachesLongComments) {
    // The end record is looked for up to 66 000 bytes before the end.
    struct Case { size_t trailing; bool opens; };
    // The end record is 22 bytes, so 65978 trailing bytes put its start exactly 66000 bytes from
    // the end, the farthest the search reaches; 65979 puts it one byte out of reach.
    for (Case c : {Case{0, true}, Case{65000, true}, Case{65978, true}, Case{65979, false}, Case{70000, false}}) {
        zipbuild::Options opt;
        opt.trailing.assign(c.trailing, 'c');
        ZipReader z;
        EXPECT_EQ(z.open(zipbuild::build({{"a.txt", "A", 0}}, opt)), c.opens) << c.trailing;
    }
}

TEST(ZipReader, RefusesBrokenDirectories) {
    std::string good = zipbuild::build({{"a.txt", "A", 0}});
    zipbuild::Options zero;
    zero.announced = 0;
    std::string beyond = good;
    beyond[beyond.size() - 6] = '\x7F';  // directory offset far past the end
    std::string not_dir = good;
    // Overwriting the first byte of the central directory's signature leaves the end record
    // pointing at something that is no directory header.
    not_dir[good.find("PK\x01\x02")] = 'X';

    ZipReader z;
    EXPECT_FALSE(z.open(std::string()));
    // 21 bytes is one short of the 22-byte end record.
    EXPECT_FALSE(z.open(std::string(21, '\0')));
    // An end record announcing zero entries is refused, as is the built archive whose count is
    // forced to 0.
    EXPECT_FALSE(z.open(std::string("PK\x05\x06", 4) + std::string(18, '\0')));
    EXPECT_FALSE(z.open(zipbuild::build({{"a.txt", "A", 0}}, zero)));
    EXPECT_FALSE(z.open(beyond));
    EXPECT_FALSE(z.open(not_dir));
    EXPECT_TRUE(z.open(good));
    EXPECT_FALSE(z.open_file(L"no-such-archive.zip"));
    // The failed open leaves no entries behind from the successful open before it.
    EXPECT_TRUE(z.entries.empty());
}

TEST(ZipReader, AnnouncedCountLimitsTheEntries) {
    zipbuild::Options one;
    one.announced = 1;
    ZipReader z;
    ASSERT_TRUE(z.open(zipbuild::build({{"a", "1", 0}, {"b", "2", 0}}, one)));
    // Only the announced count of directory headers is read, although the directory holds two.
    EXPECT_EQ(z.names, std::vector<std::string>{"a"});
    // Reopening discards the earlier entries.
    ASSERT_TRUE(z.open(zipbuild::build({{"c", "3", 0}})));
    EXPECT_EQ(z.names, std::vector<std::string>{"c"});
}

TEST(ZipReader, Zip64RecordAndExtraFields) {
    zipbuild::Options opt;
    opt.zip64 = true;
    ZipReader z;
    ASSERT_TRUE(z.open(zipbuild::build({{"first.txt", "one", 0}, {"second.txt", zipbuild::raw_deflate("two two two"), 8}}, opt)));
    ASSERT_EQ(z.entries.size(), 2u);
    EXPECT_TRUE(z.entries[1].zip64);
    EXPECT_EQ(z.entries[1].usize, z.entries[1].csize);
    EXPECT_GT(z.entries[1].offset, 0u);
    EXPECT_EQ(read_str(z, "first.txt"), "one");
    EXPECT_EQ(read_str(z, "second.txt"), "two two two");
}

TEST(ZipReader, DamagedLocalHeaderOrTruncatedData) {
    std::string zip = zipbuild::build({{"a.txt", "AAAA", 0}, {"b.txt", "BBBB", 0}});
    // Only a.txt's local header is damaged, so open still succeeds from the central directory and
    // only that entry's read fails.
    zip[0] = 'X';  // first local header signature
    ZipReader z;
    ASSERT_TRUE(z.open(zip));
    std::string out;
    EXPECT_FALSE(z.read("a.txt", out));
    EXPECT_EQ(read_str(z, "b.txt"), "BBBB");

    // Compressed size larger than what is left: the rest of the archive is taken.
    std::string cut = zipbuild::build({{"c.txt", "CCCC", 0}});
    size_t central = cut.find("PK\x01\x02");
    // Offset 20 of a central directory header is the low end of the 32-bit compressed size, so the
    // size becomes 65535, more than the archive holds.
    cut[central + 20] = '\xFF';
    cut[central + 21] = '\xFF';
    ASSERT_TRUE(z.open(cut));
    ASSERT_TRUE(z.read("c.txt", out));
    EXPECT_EQ(out.substr(0, 4), "CCCC");
    // Data starts after the 30-byte local header and the 5-byte name c.txt, and the read returns
    // everything from there to the archive's end.
    EXPECT_EQ(out.size(), cut.size() - 30 - 5);
}

// Entries that share one deflated bomb: every read counts against the
// archive's budget, whichever reader asks.
TEST(ZipReader, ReadsOfOneArchiveShareABudget) {
    std::vector<Item> items = {{"s1.xml", zipbuild::raw_deflate(std::string(16 << 20, ' ')), 8}};
    for (int n = 2; n <= 40; ++n) items.push_back({"s" + std::to_string(n) + ".xml", "", 0, 0});
    ZipReader z;
    ASSERT_TRUE(z.open(zipbuild::build(items)));
    int read = 0;
    std::string part;
    for (const auto& it : items) read += z.read(it.name, part) ? 1 : 0;
    // Each read adds 16 MiB: after 16 reads the total is 256 MiB and a 17th is still allowed,
    // bringing it to 272 MiB, after which every read fails.
    EXPECT_EQ(read, 17);  // 16 MiB each until past 256 MiB
    ASSERT_TRUE(z.open(zipbuild::build(items)));
    EXPECT_TRUE(z.read("s40.xml", part));  // a fresh archive starts a fresh budget
}

// Entries that share one bomb too large to accept: every read fails, yet
// its inflating counts, so only the first few reads do any work.
TEST(ZipReader, FailedReadsCountAgainstTheBudget) {
    std::vector<Item> items = {{"small.txt", "ok", 0}, {"b1.xml", zipbuild::deflate_bomb(200), 8}};
    for (int n = 2; n <= 40; ++n) items.push_back({"b" + std::to_string(n) + ".xml", "", 0, 1});
    ZipReader z;
    ASSERT_TRUE(z.open(zipbuild::build(items)));
    std::string part;
    int working_reads = 0;
    for (size_t i = 1; i < items.size(); ++i) {
        uint64_t before = z.work();
        EXPECT_FALSE(z.read(items[i].name, part));
        // A read counts as working when it raised work(), even though it failed.
        if (z.work() > before) ++working_reads;
    }
    EXPECT_EQ(working_reads, 2);  // 128 MiB and a step each, then the budget is spent
    // The total passes kMaxReadTotal by less than one inflate limit.
    EXPECT_LT(z.work(), ZipReader::kMaxReadTotal + kMaxInflate);
    // Once the budget is spent even a small stored entry fails, so the refusal does not depend on
    // the method.
    EXPECT_FALSE(z.read("small.txt", part));
}

TEST(ZipReader, StopRequestFailsReads) {
    std::atomic<bool> stop{false};
    ZipReader z;
    ASSERT_TRUE(z.open(zipbuild::build({{"a.txt", "abc", 0}})));
    // The flag is checked on each read; nullptr stops the checking.
    z.set_cancel(&stop);
    std::string out;
    EXPECT_TRUE(z.read("a.txt", out));
    stop = true;
    EXPECT_FALSE(z.read("a.txt", out));
    z.set_cancel(nullptr);
    EXPECT_TRUE(z.read("a.txt", out));
}

}  // namespace
