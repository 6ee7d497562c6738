// The course scan: brings the database in step with the course folder.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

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
