// The course scan: brings the database in step with the course folder.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "library/callbacks.h"
#include "store/db.h"

struct ScanStats {
    int added = 0;
    int updated = 0;
    int removed = 0;
    int unchanged = 0;
};

// Files whose size and time match their record are not read. The stop flag
// is read before each file and after the walk; a stopped scan removes nothing.
ScanStats scan_course(Database& db, const Course& course, const std::atomic<bool>& stop,
                      const LogFn& log);

// Largest file whose digest the scan and the import compute (80 MiB).
constexpr uint64_t kMaxDigestSize = 83886080;

// sha256_file for 1 byte … kMaxDigestSize, else empty.
std::string file_digest(const std::wstring& path, uint64_t size);

// Records waiting to be written together (Database::upsert_files), since a
// transaction per file cost more than copying a small file. A killed import
// leaves the files of the unwritten group without records, as it leaves the
// file being copied; recover_imports finds them at the next start.
struct RecordGroup {
    std::vector<FileRow> rows;
    std::vector<bool> known;  // known[i]: rows[i] updates a record the course had
    std::chrono::steady_clock::time_point first;

    void add(FileRow row, bool update = false);
    // Full (256 records) or its first record 1 s old: the write lock is then
    // held for milliseconds and a stopped or killed run loses little.
    bool due() const;
};

struct GroupWritten {
    int added = 0;
    int updated = 0;
    int failed = 0;
};

// Writes the group's records, the import's and the scan's alike, and empties
// it; each record refused costs its file alone and is logged with its path.
GroupWritten write_group(Database& db, RecordGroup& group, const LogFn& log);
