// Reading file rows, shared by the store's source files.
#pragma once

#include "store/db.h"
#include "store/stmt.h"

// The column list that read_file_row expects, up to "FROM files".
extern const char* const kFileCols;
FileRow read_file_row(const Stmt& s);

// Registers the short-term index's tokenizer (qf_short) on a connection.
bool register_search_functions(sqlite3* db);
