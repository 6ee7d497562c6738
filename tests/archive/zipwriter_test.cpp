#include <gtest/gtest.h>

#include "archive/zipreader.h"
#include "archive/zipwriter.h"
#include "archive/zlibwrap.h"
#include "common/testkit.h"
#include "core/os.h"
#include "core/util.h"
#include "course_fixture.h"

namespace {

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
    EXPECT_EQ(le16(b, at + 4), zip64_offset ? 0x0E2D : 0x0E14);  // made by VFAT
    EXPECT_EQ(le16(b, at + 6), zip64_offset ? 45 : 20);  // needed
    EXPECT_EQ(le16(b, at + 8), 0x0800);
    EXPECT_EQ(le16(b, at + 10), c.method);
    EXPECT_EQ(le16(b, at + 12), c.time);
    EXPECT_EQ(le16(b, at + 14), c.date);
    EXPECT_EQ(le32(b, at + 16), c.crc);
    EXPECT_EQ(le32(b, at + 20), c.csize);
    EXPECT_EQ(le32(b, at + 24), c.usize);
    EXPECT_EQ(le16(b, at + 28), c.name.size());
    EXPECT_EQ(le16(b, at + 30), zip64_offset ? 12 : 0);
    for (size_t k = 32; k < 42; k += 2) EXPECT_EQ(le16(b, at + k), 0) << "offset " << k;
    EXPECT_EQ(b.substr(at + 46, c.name.size()), c.name);
    size_t n = 46 + c.name.size();
    if (zip64_offset) {
        EXPECT_EQ(le32(b, at + 42), 0xFFFFFFFFu);
        EXPECT_EQ(le16(b, at + n), 1);
        EXPECT_EQ(le16(b, at + n + 2), 8);
        EXPECT_EQ(le64(b, at + n + 4), c.offset);
        n += 12;
    } else {
        EXPECT_EQ(le32(b, at + 42), c.offset);
    }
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
    EXPECT_EQ(b.substr(30 + c.name.size(), c.csize), data);
}

struct Case {
    const char* given;
    const char* stored;
    std::string content;
    uint16_t method;
};

TEST(ZipWriter, WritesTheClassicLayoutAndStandardReadersGetTheBytesBack) {
    testkit::TempDir t;
    std::vector<Case> cases = {
        {"课件/第一讲 导论.txt", "课件/第一讲 导论.txt", "数据结构", 0},
        {"dir\\sub\\x.txt", "dir/sub/x.txt", "x", 0},
        {"../a:b?.txt", "a_b_.txt", "q", 0},
        {"s511.txt", "s511.txt", std::string(511, 'b'), 0},
        {"s512.txt", "s512.txt", std::string(512, 'b'), 8},
        {"noise.jpg", "noise.jpg", noise(4096, 7), 0},
        {"empty.txt", "empty.txt", "", 0},
    };
    std::wstring path = t / "new\\folder\\a.zip";
    ZipWriter w;
    ASSERT_TRUE(w.open(path)) << w.error;
    for (const Case& c : cases)
        ASSERT_TRUE(w.add_bytes(c.given, std::vector<uint8_t>(c.content.begin(), c.content.end())));
    EXPECT_TRUE(w.add_text("/./..//", "nothing"));  // sanitises to nothing: no entry
    ASSERT_EQ(w.entries.size(), cases.size());
    ASSERT_TRUE(w.close()) << w.error;
    EXPECT_FALSE(w.is_open);

    std::string zip = testkit::read(path);
    ASSERT_EQ(zip.size(), w.total);
    size_t dir_offset = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        const ZipWriter::Cent& c = w.entries[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.name, cases[i].stored);
        EXPECT_EQ(c.method, cases[i].method);
        EXPECT_EQ(c.usize, cases[i].content.size());
        EXPECT_EQ(c.crc, crc32_bytes(cases[i].content.data(), cases[i].content.size()));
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
    ASSERT_EQ(zip.size(), at + 22);
    EXPECT_EQ(le32(zip, at), 0x06054b50u);
    EXPECT_EQ(le32(zip, at + 4), 0u);
    EXPECT_EQ(le16(zip, at + 8), cases.size());
    EXPECT_EQ(le16(zip, at + 10), cases.size());
    EXPECT_EQ(le32(zip, at + 12), at - dir_offset);
    EXPECT_EQ(le32(zip, at + 16), dir_offset);
    EXPECT_EQ(le16(zip, at + 20), 0);

    ZipReader zr;
    ASSERT_TRUE(zr.open(zip));
    ASSERT_EQ(zr.entries.size(), cases.size());
    for (const Case& c : cases) {
        std::string out;
        EXPECT_TRUE(c.content.empty() || zr.read(c.stored, out)) << c.stored;
        EXPECT_EQ(out, c.content) << c.stored;
    }
}

TEST(ZipWriter, AddFileReadsTheWholeFile) {
    testkit::TempDir t;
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
    EXPECT_EQ(idle.error, "压缩文件尚未打开");
    EXPECT_FALSE(idle.add_text("a", "x"));
    EXPECT_TRUE(idle.close());
    EXPECT_TRUE(idle.close());

    testkit::write(t / "blocker", "a file where a folder should be");
    ZipWriter blocked;
    std::wstring path = t / "blocker\\a.zip";
    EXPECT_FALSE(blocked.open(path));
    EXPECT_EQ(blocked.error, "无法创建压缩文件：" + u8(path));
    EXPECT_FALSE(blocked.is_open);

    // Missing, and one byte past the largest file that is read whole.
    os::File big;
    ASSERT_TRUE(big.create(t / "big.bin"));
    ASSERT_TRUE(big.seek(kMaxReadFile));
    ASSERT_TRUE(big.write("x", 1));
    big.close();
    ZipWriter w;
    ASSERT_TRUE(w.open(t / "a.zip"));
    EXPECT_FALSE(w.add_file("m.pdf", t / "src\\missing.pdf"));
    EXPECT_EQ(w.error, "读取失败，跳过：missing.pdf");
    EXPECT_FALSE(w.add_file("big.bin", t / "big.bin"));
    EXPECT_EQ(w.error, "读取失败，跳过：big.bin");
    EXPECT_TRUE(w.entries.empty());

    // A write that fails (here: the handle is gone) adds no entry.
    w.file.close();
    EXPECT_FALSE(w.add_bytes("a", bytes));
    EXPECT_EQ(w.error, "磁盘写入失败（空间不足或路径无权限）");
    EXPECT_TRUE(w.entries.empty());
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.close());
}

// The end of an archive: the classic end record and, when present, the ZIP64
// locator and record before it.
struct Tail {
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
    std::string b = read_range(path, size - 98, 98);  // ZIP64 record, locator, end record
    EXPECT_EQ(le32(b, 76), 0x06054b50u);
    t.count16 = le16(b, 76 + 8);
    EXPECT_EQ(le16(b, 76 + 10), t.count16);
    t.dir_size32 = le32(b, 76 + 12);
    t.dir_offset32 = le32(b, 76 + 16);
    t.zip64 = le32(b, 56) == 0x07064b50u;
    if (!t.zip64) return t;
    EXPECT_EQ(le32(b, 60), 0u);
    EXPECT_EQ(le64(b, 64), size - 98);  // where the ZIP64 record starts
    EXPECT_EQ(le32(b, 72), 1u);
    EXPECT_EQ(le32(b, 0), 0x06064b50u);
    EXPECT_EQ(le64(b, 4), 44u);
    EXPECT_EQ(le16(b, 12), 0x0E2D);
    EXPECT_EQ(le16(b, 14), 45);
    EXPECT_EQ(le64(b, 16), 0u);
    t.count = le64(b, 24);
    EXPECT_EQ(le64(b, 32), t.count);
    t.dir_size = le64(b, 40);
    t.dir_offset = le64(b, 48);
    EXPECT_EQ(t.dir_offset + t.dir_size, size - 98);
    return t;
}

TEST(ZipWriter, WritesZip64EndRecordsFromTheEntryCountThatNoLongerFits) {
    struct Count {
        size_t entries;
        bool zip64;
    };
    for (Count k : {Count{65534, false}, Count{65535, true}, Count{70000, true}}) {
        SCOPED_TRACE(k.entries);
        testkit::TempDir t;
        ZipWriter w;
        ASSERT_TRUE(w.open(t / "many.zip"));
        for (size_t i = 0; i < k.entries; ++i) ASSERT_TRUE(w.add_bytes(std::to_string(i), {}));
        ASSERT_TRUE(w.close());

        Tail tail = read_tail(t / "many.zip");
        EXPECT_EQ(tail.zip64, k.zip64);
        EXPECT_EQ(tail.count16, k.entries < 0xFFFF ? k.entries : 0xFFFF);
        if (k.zip64) {
            EXPECT_EQ(tail.count, k.entries);
            EXPECT_EQ(tail.dir_size, tail.dir_size32);
            EXPECT_EQ(tail.dir_offset, tail.dir_offset32);
        }
        ZipReader zr;
        ASSERT_TRUE(zr.open_file(t / "many.zip"));
        ASSERT_EQ(zr.entries.size(), k.entries);
        EXPECT_EQ(zr.names.back(), std::to_string(k.entries - 1));
        EXPECT_FALSE(zr.entries.back().zip64);
    }
}

// The file begins with a hole (sparse where the file system allows), so the
// entries start just below 4 GiB without gigabytes being written.
TEST(ZipWriter, WritesZip64OffsetsPastFourGiB) {
    testkit::TempDir t;
    std::wstring path = t / "far.zip";
    const uint64_t start = 0xFFFFFFFFull - 40;
    ZipWriter w;
    ASSERT_TRUE(w.open(path));
    ASSERT_TRUE(w.file.seek(start));
    w.total = start;
    std::string big(5000, 'k');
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
    EXPECT_EQ(tail.dir_offset32, 0xFFFFFFFFu);
    EXPECT_GT(tail.dir_offset, 0xFFFFFFFFull);
    EXPECT_EQ(tail.dir_size32, tail.dir_size);
    EXPECT_EQ(tail.dir_offset, w.total - tail.dir_size - 98);

    std::string dir = read_range(path, tail.dir_offset, tail.dir_size);
    size_t at = check_central(dir, 0, w.entries[0], false);
    at += check_central(dir, at, w.entries[1], true);
    EXPECT_EQ(at, dir.size());
    for (const ZipWriter::Cent& c : w.entries) {
        std::string local = read_range(path, c.offset, 30 + c.name.size() + c.csize);
        check_local(local, c, local.substr(30 + c.name.size()));
    }
}

TEST(ZipWriter, DosTimeAndDateFollowTheLocalClock) {
    std::tm tm{};
    ASSERT_TRUE(os::local_time(os::now(), tm));
    uint16_t date = dos_date_now();
    EXPECT_EQ(date >> 9, tm.tm_year + 1900 - 1980);
    EXPECT_EQ((date >> 5) & 15, tm.tm_mon + 1);
    EXPECT_EQ(date & 31, tm.tm_mday);
    uint16_t time = dos_time_now();
    EXPECT_LT(time >> 11, 24);
    EXPECT_LT((time >> 5) & 63, 60);
}

}  // namespace
