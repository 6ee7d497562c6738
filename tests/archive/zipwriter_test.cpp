/*
 * Tests ZipWriter by parsing the bytes it writes. check_local, check_central and read_tail walk
 * the headers and end records field by field with le16, le32 and le64, while ZipReader confirms
 * that each entry's content comes back. Streamed packs mixed file and memory sources through
 * add_entries with a fixed clock and piece size, so archives written with different thread counts
 * compare byte for byte. Other tests close the writer's handle mid-run, stop a run through an
 * atomic flag, and push counts and offsets past the limits that call for ZIP64 records.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "archive/zipreader.h"
#include "archive/zipwriter.h"
#include "archive/zlibwrap.h"
#include "common/testkit.h"
#include "core/os.h"
#include "core/sha256.h"
#include "core/utf.h"
#include "course_fixture.h"

namespace {

// Reads up to n bytes at offset, looping because a read may return fewer bytes than asked. It
// stops early at end of file and returns what it got, or returns empty if opening or seeking
// fails.
std::string read_range(const std::wstring& path, uint64_t offset, size_t n) {
    os::File f;
    std::string out(n, '\0');
    size_t got = 0, done = 0;
    if (!f.open_read(path) || !f.seek(offset)) return {};
    while (done < n && f.read(&out[done], n - done, got) && got > 0) done += got;
    out.resize(done);
    return out;
}

uint64_t file_size(const std::wstring& path) { return os::file_info(path).size; }

// The central directory header of entry c starting at `at`; returns its length.
size_t check_central(const std::string& b, size_t at, const ZipWriter::Cent& c, bool zip64_offset) {
    EXPECT_EQ(le32(b, at), 0x02014b50u);
    // The high byte of version-made-by is the host system and the low byte the spec version: 20
    // for classic entries, 45 once ZIP64 fields are used.
    EXPECT_EQ(le16(b, at + 4), zip64_offset ? 0x0E2D : 0x0E14);  // made by VFAT
    EXPECT_EQ(le16(b, at + 6), zip64_offset ? 45 : 20);  // needed
    // Bit 11 of the flags marks names as UTF-8.
    EXPECT_EQ(le16(b, at + 8), 0x0800);
    EXPECT_EQ(le16(b, at + 10), c.method);
    EXPECT_EQ(le16(b, at + 12), c.time);
    EXPECT_EQ(le16(b, at + 14), c.date);
    EXPECT_EQ(le32(b, at + 16), c.crc);
    EXPECT_EQ(le32(b, at + 20), c.csize);
    EXPECT_EQ(le32(b, at + 24), c.usize);
    EXPECT_EQ(le16(b, at + 28), c.name.size());
    // With a ZIP64 offset the extra field is 12 bytes: a 2-byte tag of 1, a 2-byte size of 8 and
    // the 8-byte offset, as checked below.
    EXPECT_EQ(le16(b, at + 30), zip64_offset ? 12 : 0);
    // Offsets 32 to 41 hold the comment length, disk number, internal attributes and both halves
    // of the external attributes, all zero.
    for (size_t k = 32; k < 42; k += 2) EXPECT_EQ(le16(b, at + k), 0) << "offset " << k;
    EXPECT_EQ(b.substr(at + 46, c.name.size()), c.name);
    size_t n = 46 + c.name.size();
    if (zip64_offset) {
        // 0xFFFFFFFF in the 32-bit offset field sends readers to the ZIP64 extra field for the
        // offset. The sizes stay in their 32-bit fields.
        EXPECT_EQ(le32(b, at + 42), 0xFFFFFFFFu);
        EXPECT_EQ(le16(b, at + n), 1);
        EXPECT_EQ(le16(b, at + n + 2), 8);
        EXPECT_EQ(le64(b, at + n + 4), c.offset);
        n += 12;
    } else {
        EXPECT_EQ(le32(b, at + 42), c.offset);
    }
    // The length is 46 fixed bytes plus the name, plus 12 with the extra; e.g. the name
    // dir/sub/x.txt (13 bytes) gives 59.
    return n;
}

// The local header of entry c at the start of b, with the given data after it.
void check_local(const std::string& b, const ZipWriter::Cent& c, const std::string& data) {
    EXPECT_EQ(le32(b, 0), 0x04034b50u);
    EXPECT_EQ(le16(b, 4), 20);
    EXPECT_EQ(le16(b, 6), 0x0800);
    EXPECT_EQ(le16(b, 8), c.method);
    EXPECT_EQ(le16(b, 10), c.time);
    EXPECT_EQ(le16(b, 12), c.date);
    EXPECT_EQ(le32(b, 14), c.crc);
    EXPECT_EQ(le32(b, 18), c.csize);
    EXPECT_EQ(le32(b, 22), c.usize);
    EXPECT_EQ(le16(b, 26), c.name.size());
    EXPECT_EQ(le16(b, 28), 0);
    EXPECT_EQ(b.substr(30, c.name.size()), c.name);
    // Local headers carry no extra field, so the data begins at 30 plus the name length.
    EXPECT_EQ(b.substr(30 + c.name.size(), c.csize), data);
}

// given is the name handed to the writer and stored the name expected in the archive. method is 0
// for stored and 8 for deflated.
struct Case {
    const char* given;
    const char* stored;
    std::string content;
    uint16_t method;
};

TEST(ZipWriter, WritesTheClassicLayoutAndStandardReadersGetTheBytesBack) {
    testkit::TempDir t;
    // The names test sanitising: backslashes become slashes, a leading ../ is dropped, and : and ?
    // become underscores. Sizes 511 and 512 sit on either side of the point where the writer
    // starts to deflate. The 4096 bytes of noise are still expected to be stored.
    std::vector<Case> cases = {
        {"课件/第一讲 导论.txt", "课件/第一讲 导论.txt", "数据结构", 0},
        {"dir\\sub\\x.txt", "dir/sub/x.txt", "x", 0},
        {"../a:b?.txt", "a_b_.txt", "q", 0},
        {"s511.txt", "s511.txt", std::string(511, 'b'), 0},
        {"s512.txt", "s512.txt", std::string(512, 'b'), 8},
        {"noise.jpg", "noise.jpg", noise(4096, 7), 0},
        {"empty.txt", "empty.txt", "", 0},
    };
    // The folders in this path do not exist yet, so open must create them.
    std::wstring path = t / "new\\folder\\a.zip";
    ZipWriter w;
    ASSERT_TRUE(w.open(path)) << w.error;
    for (const Case& c : cases)
        ASSERT_TRUE(w.add_bytes(c.given, std::vector<uint8_t>(c.content.begin(), c.content.end())));
    // The call succeeds but adds nothing, which the entry count on the next line confirms.
    EXPECT_TRUE(w.add_text("/./..//", "nothing"));  // sanitises to nothing: no entry
    ASSERT_EQ(w.entries.size(), cases.size());
    ASSERT_TRUE(w.close()) << w.error;
    EXPECT_FALSE(w.is_open);

    std::string zip = testkit::read(path);
    // total counts every byte written, so it must equal the file's size.
    ASSERT_EQ(zip.size(), w.total);
    size_t dir_offset = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        const ZipWriter::Cent& c = w.entries[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.name, cases[i].stored);
        EXPECT_EQ(c.method, cases[i].method);
        EXPECT_EQ(c.usize, cases[i].content.size());
        EXPECT_EQ(c.crc, crc32_bytes(cases[i].content.data(), cases[i].content.size()));
        // Entries lie back to back from offset 0. The first has a 27-byte name and 12 stored
        // bytes, so the second starts at 30 + 27 + 12 = 69.
        EXPECT_EQ(c.offset, dir_offset);
        std::string data = zip.substr(c.offset + 30 + c.name.size(), c.csize);
        check_local(zip.substr(c.offset), c, data);
        if (c.method == 0) EXPECT_EQ(data, cases[i].content);
        else EXPECT_LT(c.csize, c.usize);
        dir_offset = c.offset + 30 + c.name.size() + c.csize;
    }

    // The directory, then a bare 22-byte end record: no ZIP64 records.
    size_t at = dir_offset;
    for (const ZipWriter::Cent& c : w.entries) at += check_central(zip, at, c, false);
    // Only the 22-byte end record follows the directory, so no ZIP64 record or locator was
    // written.
    ASSERT_EQ(zip.size(), at + 22);
    EXPECT_EQ(le32(zip, at), 0x06054b50u);
    // These four zero bytes are this disk's number and the number of the disk where the directory
    // starts.
    EXPECT_EQ(le32(zip, at + 4), 0u);
    EXPECT_EQ(le16(zip, at + 8), cases.size());
    EXPECT_EQ(le16(zip, at + 10), cases.size());
    // The directory's size is the span walked above, and its offset is where the last entry's data
    // ended.
    EXPECT_EQ(le32(zip, at + 12), at - dir_offset);
    EXPECT_EQ(le32(zip, at + 16), dir_offset);
    EXPECT_EQ(le16(zip, at + 20), 0);

    ZipReader zr;
    ASSERT_TRUE(zr.open(zip));
    ASSERT_EQ(zr.entries.size(), cases.size());
    for (const Case& c : cases) {
        std::string out;
        // An empty entry may read back as false, so for empty entries only the output is compared.
        EXPECT_TRUE(c.content.empty() || zr.read(c.stored, out)) << c.stored;
        EXPECT_EQ(out, c.content) << c.stored;
    }
}

TEST(ZipWriter, AddFileReadsTheWholeFile) {
    testkit::TempDir t;
    // 600000 bytes need several reads. The 300000 repeated bytes give deflate something to shrink,
    // and the entry is expected to be deflated.
    std::string content = noise(300000, 3) + std::string(300000, 'z');
    testkit::write(t / "src/讲义.pdf", content);
    ZipWriter w;
    ASSERT_TRUE(w.open(t / "a.zip"));
    ASSERT_TRUE(w.add_file("课程/讲义.pdf", t / "src/讲义.pdf")) << w.error;
    ASSERT_TRUE(w.close());
    ZipReader zr;
    std::string out;
    ASSERT_TRUE(zr.open_file(t / "a.zip"));
    ASSERT_TRUE(zr.read("课程/讲义.pdf", out));
    EXPECT_EQ(out, content);
    EXPECT_EQ(zr.entries[0].method, 8);
}

TEST(ZipWriter, ReportsEachFailureWithItsText) {
    testkit::TempDir t;
    std::vector<uint8_t> bytes = {1, 2, 3};

    ZipWriter idle;
    EXPECT_FALSE(idle.add_bytes("a", bytes));
    // A writer that was never opened rejects adds, while close on it succeeds and can be repeated.
    EXPECT_EQ(idle.error, "压缩文件尚未打开");
    EXPECT_FALSE(idle.add_text("a", "x"));
    EXPECT_TRUE(idle.close());
    EXPECT_TRUE(idle.close());

    testkit::write(t / "blocker", "a file where a folder should be");
    ZipWriter blocked;
    std::wstring path = t / "blocker\\a.zip";
    // A file stands where the parent folder should be, so the folder cannot be created and open
    // fails with an error naming the full path.
    EXPECT_FALSE(blocked.open(path));
    EXPECT_EQ(blocked.error, "无法创建压缩文件：" + u8(path));
    EXPECT_FALSE(blocked.is_open);

    ZipWriter w;
    ASSERT_TRUE(w.open(t / "a.zip"));
    EXPECT_FALSE(w.add_file("m.pdf", t / "src\\missing.pdf"));
    // The message names only the source's file name, and the writer stays open for later adds.
    EXPECT_EQ(w.error, "读取失败，跳过：missing.pdf");
    EXPECT_TRUE(w.entries.empty());

    // A write that fails (here: the handle is gone) adds no entry.
    w.file.close();
    // With the handle closed underneath it, the writer fails the add with the disk-write message.
    EXPECT_FALSE(w.add_bytes("a", bytes));
    EXPECT_EQ(w.error, "磁盘写入失败（空间不足或路径无权限）");
    EXPECT_TRUE(w.entries.empty());
    // The first close reports the earlier failure; a second close has nothing left to do and
    // succeeds.
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.close());
}

// Text that deflate shrinks, with matches reaching back across pieces.
std::string prose(size_t n, uint32_t seed) {
    std::string words = noise(4000, seed);
    // Each noise byte becomes a lowercase letter, giving a 4000-letter pool.
    for (char& ch : words) ch = static_cast<char>('a' + static_cast<uint8_t>(ch) % 26);
    std::string s;
    // Word i is 3 + i % 9 letters taken from offset (i * 7919) % 3990. It is followed by a newline
    // when i is a multiple of 11 and by a space otherwise; e.g. i = 1 takes 4 letters at 3929.
    // Offsets stop at 3989 and words at 11 letters, so each substr stays inside the pool.
    for (size_t i = 0; s.size() < n; ++i) s += words.substr((i * 7919) % 3990, 3 + i % 9) + (i % 11 ? " " : "\n");
    s.resize(n);
    return s;
}

// Sources cut into pieces of 4 KiB: whole entries, streamed ones (deflated,
// stored blocks, both), edges at the piece size, a file that is gone and a
// name that sanitises to nothing.
struct Streamed {
    testkit::TempDir t;
    // Holds only the sources that become entries, in source order, so this list is also the
    // expected order of names in the archive.
    std::vector<std::pair<std::string, std::string>> contents;  // packed name -> bytes
    std::vector<ZipSource> sources;
    // Holds the bytes that the memory source points at, so it must live as long as sources does.
    std::vector<std::string> memory;

    static constexpr size_t kPiece = 4096;

    Streamed() {
        auto file = [&](const std::string& name, const std::string& bytes) {
            // Each file is named by the number of sources added before it, so src/0 is the empty
            // file reused below.
            std::wstring p = t / ("src/" + std::to_string(sources.size()));
            testkit::write(p, bytes);
            sources.push_back({name, p, nullptr, 0});
            contents.push_back({name, bytes});
        };
        file("空.txt", "");
        file("短.txt", "short");
        file("讲义.md", prose(50000, 1));
        file("照片.jpg", noise(30000, 2));
        file("混合.pdf", noise(9000, 3) + prose(20000, 4) + noise(7000, 5));
        // These sources are exactly one piece and one byte over it: the first stays whole and the
        // second is streamed.
        file("恰好.txt", prose(kPiece, 6));
        file("多一.txt", prose(kPiece + 1, 7));
        // No file is written for this source, so reading it fails.
        sources.push_back({"丢失.txt", t / "src/missing", nullptr, 0});
        // This name sanitises to nothing. It points at the empty src/0, so only the name decides
        // the outcome.
        sources.push_back({"/./", t / "src/0", nullptr, 0});
        memory = {prose(3 * kPiece + 100, 8)};
        // This source has no path; the data pointer and size supply its bytes directly.
        sources.push_back({"内存.txt", {}, reinterpret_cast<const uint8_t*>(memory[0].data()), memory[0].size()});
        contents.push_back({"内存.txt", memory[0]});
    }

    // The archive's bytes, written with `threads` deflating threads.
    std::string pack(int threads, std::vector<ZipPacked>& packed) {
        std::wstring path = t / ("out" + std::to_string(threads) + ".zip");
        ZipWriter w;
        w.threads = threads;
        w.piece_size = kPiece;
        EXPECT_TRUE(w.open(path));
        // A fixed time and date replace the clock, so archives from separate runs can be compared
        // byte for byte.
        w.time = 0x6000;
        w.date = 0x5821;
        std::vector<size_t> started;
        // The callback fires as each source begins, including the missing and nameless ones, so
        // there is one call per source.
        EXPECT_TRUE(w.add_entries(sources, packed, nullptr, [&](size_t i) { started.push_back(i); })) << w.error;
        EXPECT_EQ(started.size(), sources.size());
        EXPECT_TRUE(w.close()) << w.error;
        std::string zip = testkit::read(path);
        // The writer's own digest must match the bytes that ended up on disk.
        EXPECT_EQ(w.sha256, sha256_hex(zip));
        return zip;
    }

    static std::string sha256_hex(const std::string& b) {
        Sha256Stream s;
        s.update(b.data(), b.size());
        return s.finish_hex();
    }
};

TEST(ZipWriter, StreamsEntriesInPiecesTheSameWithAnyNumberOfThreads) {
    Streamed st;
    std::vector<ZipPacked> packed;
    std::string one = st.pack(1, packed);

    ZipReader zr;
    ASSERT_TRUE(zr.open(one));
    std::vector<std::string> names;
    for (const auto& [name, bytes] : st.contents) names.push_back(name);
    // Entries appear in source order whatever the thread count, without the missing and nameless
    // sources.
    EXPECT_EQ(zr.names, names);
    for (const auto& [name, bytes] : st.contents) {
        std::string got;
        EXPECT_TRUE(zr.read(name, got) || bytes.empty()) << name;
        EXPECT_EQ(got, bytes) << name;
    }
    for (const ZipReader::Entry& e : zr.entries) {
        SCOPED_TRACE(e.name);
        // Larger than one piece: streamed, deflated, with a data descriptor.
        const std::string& bytes = std::find_if(st.contents.begin(), st.contents.end(),
                                                [&](const auto& c) { return c.first == e.name; })->second;
        bool streamed = bytes.size() > Streamed::kPiece;
        // Sources above one piece set flag bit 3 next to the UTF-8 bit. So 恰好.txt, at exactly 4096
        // bytes, is written whole, while 多一.txt, at 4097, is streamed.
        EXPECT_EQ(le16(one, e.offset + 6), streamed ? 0x0808 : 0x0800);
        EXPECT_EQ(e.crc, crc32_bytes(bytes.data(), bytes.size()));
        if (streamed) {
            EXPECT_EQ(e.method, 8);
            EXPECT_EQ(le32(one, e.offset + 14), 0u);  // CRC and sizes follow the data
            size_t d = e.offset + 30 + e.name.size() + e.csize;
            // The data descriptor follows the data: its signature, then the CRC, the compressed
            // size and the uncompressed size.
            EXPECT_EQ(le32(one, d), 0x08074b50u);
            EXPECT_EQ(le32(one, d + 4), e.crc);
            EXPECT_EQ(le32(one, d + 8), e.csize);
            EXPECT_EQ(le32(one, d + 12), e.usize);
        }
    }
    // Noise is kept in stored blocks: barely larger than itself.
    for (const ZipReader::Entry& e : zr.entries)
        if (e.name == "照片.jpg") {
            // The compressed size may exceed 30000 only by block overhead, which must stay under
            // 100 bytes.
            EXPECT_LT(e.csize, 30000u + 100u);
        }

    // Per source: what went in, its digest; the missing file named, the
    // nameless one packed as nothing.
    ASSERT_EQ(packed.size(), st.sources.size());
    for (size_t i = 0; i < st.sources.size(); ++i) {
        SCOPED_TRACE(st.sources[i].name);
        const ZipPacked& p = packed[i];
        if (st.sources[i].name == "丢失.txt") {
            EXPECT_FALSE(p.ok);
            // The error names the source by its file name, missing.
            EXPECT_EQ(p.error, "读取失败，跳过：missing");
            continue;
        }
        EXPECT_TRUE(p.ok);
        // The nameless source is reported as done, but it has no contents to compare with.
        if (st.sources[i].name == "/./") continue;
        const std::string& bytes = std::find_if(st.contents.begin(), st.contents.end(), [&](const auto& c) {
                                       return c.first == st.sources[i].name;
                                   })->second;
        EXPECT_EQ(p.size, bytes.size());
        EXPECT_EQ(p.sha256, Streamed::sha256_hex(bytes));
    }

    for (int threads : {2, 5}) {
        std::vector<ZipPacked> again;
        // Two and five threads must reproduce the one-thread archive exactly.
        EXPECT_TRUE(st.pack(threads, again) == one) << threads << " threads";
    }
}

TEST(ZipWriter, AFailedWriteEndsTheArchive) {
    // The handle goes away while the third source is read: every piece after
    // it fails to land, and so does everything after that.
    Streamed st;
    // Runs with one thread and with several, since pieces may still be in flight when the handle
    // closes.
    for (int threads : {1, 3}) {
        SCOPED_TRACE(threads);
        ZipWriter w;
        w.threads = threads;
        w.piece_size = Streamed::kPiece;
        ASSERT_TRUE(w.open(st.t / "fail.zip"));
        std::vector<ZipPacked> packed;
        EXPECT_FALSE(w.add_entries(st.sources, packed, nullptr, [&](size_t i) {
            // The handle closes as source 2, 讲义.md, begins; that source spans several pieces.
            if (i == 2) w.file.close();
        }));
        // failed stays set, so the later add_text and close also report failure.
        EXPECT_TRUE(w.failed);
        EXPECT_EQ(w.error, "磁盘写入失败（空间不足或路径无权限）");
        EXPECT_FALSE(packed[2].ok);
        EXPECT_FALSE(w.add_text("后来.txt", "later"));
        EXPECT_FALSE(w.close());
    }
}

TEST(ZipWriter, StopsAtTheNextPieceWhenAsked) {
    Streamed st;
    ZipWriter w;
    w.threads = 2;
    w.piece_size = Streamed::kPiece;
    ASSERT_TRUE(w.open(st.t / "stop.zip"));
    std::atomic<bool> stop{false};
    std::vector<ZipPacked> packed;
    // stop is raised as source 2 begins, and add_entries then returns false.
    EXPECT_FALSE(w.add_entries(st.sources, packed, &stop, [&](size_t i) {
        if (i == 2) stop = true;
    }));
    // A stop is not a write failure, so failed stays false.
    EXPECT_FALSE(w.failed);
    EXPECT_TRUE(packed[1].ok);
    EXPECT_FALSE(packed[2].ok);  // 讲义.md: stopped after its first piece
    // Only the empty and short files were finished before the stop.
    EXPECT_EQ(w.entries.size(), 2u);
}

// The end of an archive: the classic end record and, when present, the ZIP64
// locator and record before it.
struct Tail {
    // These hold the 16- and 32-bit values from the classic end record. The 64-bit fields are
    // filled only when ZIP64 records are present.
    uint16_t count16 = 0;
    uint32_t dir_size32 = 0;
    uint32_t dir_offset32 = 0;
    bool zip64 = false;
    uint64_t count = 0;
    uint64_t dir_size = 0;
    uint64_t dir_offset = 0;
};

Tail read_tail(const std::wstring& path) {
    Tail t;
    uint64_t size = file_size(path);
    // These are the last 98 bytes: a 56-byte ZIP64 record, a 20-byte locator and the 22-byte end
    // record. The end record therefore starts at 76 and the locator signature at 56. Without
    // ZIP64, only the end record is read.
    std::string b = read_range(path, size - 98, 98);  // ZIP64 record, locator, end record
    EXPECT_EQ(le32(b, 76), 0x06054b50u);
    t.count16 = le16(b, 76 + 8);
    EXPECT_EQ(le16(b, 76 + 10), t.count16);
    t.dir_size32 = le32(b, 76 + 12);
    t.dir_offset32 = le32(b, 76 + 16);
    t.zip64 = le32(b, 56) == 0x07064b50u;
    if (!t.zip64) return t;
    // Locator: disk number 0, the ZIP64 record's offset, and a total of one disk.
    EXPECT_EQ(le32(b, 60), 0u);
    EXPECT_EQ(le64(b, 64), size - 98);  // where the ZIP64 record starts
    EXPECT_EQ(le32(b, 72), 1u);
    EXPECT_EQ(le32(b, 0), 0x06064b50u);
    // The record size counts the 44 bytes that follow its 12 bytes of signature and size fields.
    EXPECT_EQ(le64(b, 4), 44u);
    EXPECT_EQ(le16(b, 12), 0x0E2D);
    EXPECT_EQ(le16(b, 14), 45);
    // These eight zero bytes cover this disk's number and the directory's starting disk.
    EXPECT_EQ(le64(b, 16), 0u);
    t.count = le64(b, 24);
    EXPECT_EQ(le64(b, 32), t.count);
    t.dir_size = le64(b, 40);
    t.dir_offset = le64(b, 48);
    // The directory ends exactly where the ZIP64 record begins.
    EXPECT_EQ(t.dir_offset + t.dir_size, size - 98);
    return t;
}

TEST(ZipWriter, WritesZip64EndRecordsFromTheEntryCountThatNoLongerFits) {
    struct Count {
        size_t entries;
        bool zip64;
    };
    // 65534 entries fit the 16-bit count. 65535 equals 0xFFFF, which readers take as a pointer to
    // the ZIP64 record, so that count already needs one.
    for (Count k : {Count{65534, false}, Count{65535, true}, Count{70000, true}}) {
        SCOPED_TRACE(k.entries);
        testkit::TempDir t;
        ZipWriter w;
        ASSERT_TRUE(w.open(t / "many.zip"));
        // Empty entries named by their index keep the archive small.
        for (size_t i = 0; i < k.entries; ++i) ASSERT_TRUE(w.add_bytes(std::to_string(i), {}));
        ASSERT_TRUE(w.close());

        Tail tail = read_tail(t / "many.zip");
        EXPECT_EQ(tail.zip64, k.zip64);
        EXPECT_EQ(tail.count16, k.entries < 0xFFFF ? k.entries : 0xFFFF);
        if (k.zip64) {
            EXPECT_EQ(tail.count, k.entries);
            // The directory's size and offset still fit in 32 bits, so both records carry the same
            // values.
            EXPECT_EQ(tail.dir_size, tail.dir_size32);
            EXPECT_EQ(tail.dir_offset, tail.dir_offset32);
        }
        ZipReader zr;
        ASSERT_TRUE(zr.open_file(t / "many.zip"));
        ASSERT_EQ(zr.entries.size(), k.entries);
        EXPECT_EQ(zr.names.back(), std::to_string(k.entries - 1));
        // Only the end records switch to ZIP64; each entry stays classic.
        EXPECT_FALSE(zr.entries.back().zip64);
    }
}

// The file begins with a hole (sparse where the file system allows), so the
// entries start just below 4 GiB without gigabytes being written.
TEST(ZipWriter, WritesZip64OffsetsPastFourGiB) {
    testkit::TempDir t;
    std::wstring path = t / "far.zip";
    // The writer is moved to 41 bytes short of 4 GiB by seeking the file and setting total to
    // match, as if that many bytes had been written.
    const uint64_t start = 0xFFFFFFFFull - 40;
    ZipWriter w;
    ASSERT_TRUE(w.open(path));
    ASSERT_TRUE(w.file.seek(start));
    w.total = start;
    std::string big(5000, 'k');
    // Its 30-byte header, 8-byte name and 15 stored bytes take 53 bytes. The next entry therefore
    // starts at 0xFFFFFFFF + 13, beyond what a 32-bit offset field can hold.
    ASSERT_TRUE(w.add_text("near.txt", "below the limit"));  // its header starts below 4 GiB
    ASSERT_TRUE(w.add_text("远端.txt", big));
    ASSERT_TRUE(w.close()) << w.error;
    ASSERT_EQ(w.entries.size(), 2u);
    EXPECT_EQ(w.entries[0].offset, start);
    EXPECT_GT(w.entries[1].offset, 0xFFFFFFFFull);

    Tail tail = read_tail(path);
    ASSERT_TRUE(tail.zip64);
    EXPECT_EQ(tail.count16, 2);
    EXPECT_EQ(tail.count, 2u);
    // The end record's offset field holds the 0xFFFFFFFF marker because the directory starts past
    // that point.
    EXPECT_EQ(tail.dir_offset32, 0xFFFFFFFFu);
    EXPECT_GT(tail.dir_offset, 0xFFFFFFFFull);
    EXPECT_EQ(tail.dir_size32, tail.dir_size);
    // total ends after the tail, so subtracting the directory and the 98 tail bytes gives where
    // the directory starts.
    EXPECT_EQ(tail.dir_offset, w.total - tail.dir_size - 98);

    std::string dir = read_range(path, tail.dir_offset, tail.dir_size);
    // Only the second entry's central header needs the ZIP64 offset extra.
    size_t at = check_central(dir, 0, w.entries[0], false);
    at += check_central(dir, at, w.entries[1], true);
    EXPECT_EQ(at, dir.size());
    for (const ZipWriter::Cent& c : w.entries) {
        std::string local = read_range(path, c.offset, 30 + c.name.size() + c.csize);
        // Each local header is read again from the file at its recorded offset.
        check_local(local, c, local.substr(30 + c.name.size()));
    }
}

TEST(ZipWriter, DosTimeAndDateFollowTheLocalClock) {
    std::tm tm{};
    ASSERT_TRUE(os::local_time(os::now(), tm));
    uint16_t date = dos_date_now();
    // A DOS date packs the years since 1980 into the top 7 bits, the month into bits 5 to 8 and
    // the day into the low 5 bits.
    EXPECT_EQ(date >> 9, tm.tm_year + 1900 - 1980);
    EXPECT_EQ((date >> 5) & 15, tm.tm_mon + 1);
    EXPECT_EQ(date & 31, tm.tm_mday);
    uint16_t time = dos_time_now();
    // The time holds the hour in the top 5 bits and the minutes in the next 6. Only ranges are
    // checked, since the clock moves between calls.
    EXPECT_LT(time >> 11, 24);
    EXPECT_LT((time >> 5) & 63, 60);
}

}  // namespace
