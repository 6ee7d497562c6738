// One prepared statement, finalised on every path. Shared by the store's
// source files; nothing outside store/ includes it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <sqlite3.h>

class Stmt {
public:
    Stmt(sqlite3* db, const std::string& sql) {
        if (!db || sqlite3_prepare_v2(db, sql.c_str(), -1, &st_, nullptr) != SQLITE_OK) {
            sqlite3_finalize(st_);
            st_ = nullptr;
        }
    }
    ~Stmt() { finalize(); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    bool ok() const { return st_ != nullptr; }

    void bind(int i, const std::string& s) {
        sqlite3_bind_text(st_, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    }
    void bind_int(int i, int v) { sqlite3_bind_int(st_, i, v); }
    void bind_int64(int i, int64_t v) { sqlite3_bind_int64(st_, i, v); }
    void bind_pointer(int i, void* p, const char* type) { sqlite3_bind_pointer(st_, i, p, type, nullptr); }

    int step() { return sqlite3_step(st_); }
    // Makes the statement ready to run again with new parameters.
    void reset() {
        sqlite3_reset(st_);
        sqlite3_clear_bindings(st_);
    }

    std::string text(int col) const {
        const unsigned char* p = sqlite3_column_text(st_, col);
        if (!p) return {};
        return std::string(reinterpret_cast<const char*>(p),
                           static_cast<size_t>(sqlite3_column_bytes(st_, col)));
    }
    // The text without a copy; valid until the next step, reset or finalize.
    std::string_view text_view(int col) const {
        const unsigned char* p = sqlite3_column_text(st_, col);
        if (!p) return {};
        return {reinterpret_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(st_, col))};
    }
    std::string_view blob_view(int col) const {
        const void* p = sqlite3_column_blob(st_, col);
        if (!p) return {};
        return {static_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(st_, col))};
    }
    int64_t int64(int col) const { return sqlite3_column_int64(st_, col); }
    int integer(int col) const { return sqlite3_column_int(st_, col); }
    bool is_null(int col) const { return sqlite3_column_type(st_, col) == SQLITE_NULL; }

    // Finalises now and returns sqlite3_finalize's code.
    int finalize() {
        int rc = sqlite3_finalize(st_);
        st_ = nullptr;
        return rc;
    }

private:
    sqlite3_stmt* st_ = nullptr;
};
