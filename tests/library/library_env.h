// A fresh database and a course with its folder in a temporary directory.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "common/testkit.h"
#include "core/utf.h"
#include "library/callbacks.h"
#include "library/course_folder.h"
#include "store/db.h"

// Each test gets its own temporary directory and a database at dir/db/quillfolio.db. The root_dir
// setting is pointed at dir/courses, so courses made without a root land there. stop is the cancel
// flag passed to long calls, and lines collects log output.
struct LibraryEnv : ::testing::Test {
    testkit::TempDir dir;
    Database db;
    std::atomic<bool> stop{false};
    std::vector<std::string> lines;

    void SetUp() override {
        ASSERT_TRUE(db.open(dir / "db/quillfolio.db")) << db.err.str();
        db.set_setting("root_dir", u8(dir / "courses"));
    }

    Course make_course(const std::string& name) {
        Course c;
        c.name = name;
        c.status = "进行中";
        std::wstring folder;
        // Uses EXPECT, not ASSERT, so the course is returned even when creation fails; the empty
        // root selects the root_dir setting.
        EXPECT_EQ(add_course_with_folder(db, c, L"", folder), CourseCreate::ok) << db.err.str();
        return c;
    }

    LogFn collect() {
        return [this](const std::string& line) { lines.push_back(line); };
    }

    // Searches the course's records by exact relative path. When none matches, it returns a
    // default FileRow, whose id tests compare with 0.
    FileRow row_at(const Course& c, const std::string& rel) {
        for (const FileRow& f : db.list_files(c.id, ""))
            if (f.rel_path == rel) return f;
        return FileRow();
    }
};

// The host path of a core path, for the std::filesystem calls tests need.
inline std::filesystem::path host_path(const std::wstring& p) {
#ifdef _WIN32
    return std::filesystem::path(p);
#else
    // Off Windows, backslashes become '/' so the host filesystem sees separate path parts.
    std::string s = u8(p);
    for (char& ch : s)
        if (ch == '\\') ch = '/';
    return std::filesystem::path(s);
#endif
}
