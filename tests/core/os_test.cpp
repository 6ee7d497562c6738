/*
 * Tests the platform layer in core/os: wide-character width, code page decoding, file metadata and
 * copying, the user data folder and per-thread priority. File tests work inside their own TempDir,
 * and the priority test compares a lowered worker thread with the thread that started it.
 */
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <thread>

#include "common/testkit.h"
#include "core/files.h"
#include "core/os.h"
#include "core/utf.h"

TEST(Os, WideCharactersDifferByPlatform) {
    // UTF-16 on Windows, UTF-32 elsewhere: an astral character takes 2 or 1 units.
    std::wstring w = u16("\xF0\x9F\x98\x80");
#ifdef _WIN32
    EXPECT_EQ(w.size(), 2u);
#else
    EXPECT_EQ(w.size(), 1u);
#endif
}

TEST(Os, CodePagesDecodeAndRejectInvalidBytes) {
    std::wstring out;
    ASSERT_TRUE(os::decode_codepage(936, "\xBF\xCE\xBC\xFE", 4, out));  // 课件 in GBK
    EXPECT_EQ(u8(out), "课件");
    ASSERT_TRUE(os::decode_codepage(950, "\xBD\xD2\xA5\xF3", 4, out));  // 課件 in Big5
    EXPECT_EQ(u8(out), "課件");
    ASSERT_TRUE(os::decode_codepage(1252, "caf\xE9 \x80", 6, out));
    EXPECT_EQ(u8(out), "café €");
    EXPECT_FALSE(os::decode_codepage(936, "\xBF", 1, out));  // truncated pair
    // Code page 65001 is UTF-8, and it also rejects a lone lead byte.
    EXPECT_FALSE(os::decode_codepage(65001, "\xC3", 1, out));
}

TEST(Os, FileInfoAndCopy) {
    testkit::TempDir t;
    std::wstring a = t / "a.txt", b = t / "b.txt";
    testkit::write(a, "hello");
    os::FileInfo fi = os::file_info(a);
    EXPECT_TRUE(fi.exists);
    EXPECT_FALSE(fi.is_dir);
    EXPECT_EQ(fi.size, 5u);
    EXPECT_GT(fi.mtime, 1600000000);
    EXPECT_TRUE(os::copy_file_new(a, b));
    EXPECT_FALSE(os::copy_file_new(a, b));  // never overwrites
    EXPECT_EQ(testkit::read(b), "hello");
    // The copy keeps the source's modification time.
    EXPECT_EQ(os::file_info(b).mtime, fi.mtime);
    EXPECT_FALSE(os::file_info(t / "none").exists);
    EXPECT_TRUE(os::file_info(t.path()).is_dir);
    EXPECT_TRUE(os::delete_file(b));
    EXPECT_FALSE(file_exists(b));
}

TEST(Os, UserDataDirIsKnown) {
    EXPECT_FALSE(os::user_data_dir().empty());
}

// The background thread is lowered; the thread that started it is not.
TEST(Os, LoweringAThreadLeavesTheOthers) {
#ifdef _WIN32
    auto level = [] { return GetThreadPriority(GetCurrentThread()); };
#else
    // getpriority gives a nice value, where higher means lower priority; negating it makes a
    // larger result mean higher priority on both platforms, so one EXPECT_LT serves both.
    // SYS_gettid targets this thread alone.
    auto level = [] { return -getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid))); };
#endif
    const int mine = level();
    int lowered = mine;
    bool ok = false;
    std::thread t([&] {
        ok = os::lower_thread_priority();
        lowered = level();
    });
    t.join();
    EXPECT_TRUE(ok);
    EXPECT_LT(lowered, mine);
    // The starting thread is read again after join, which shows that only the worker changed.
    EXPECT_EQ(level(), mine);
}
