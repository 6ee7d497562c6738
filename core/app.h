// The application's version and where its database and settings live.
#pragma once

#include <string>

const char* app_version();
// Where the database and settings live: a `data` folder beside the program when
// a file portable.txt lies beside it (the portable package), else Quillfolio in
// the user's data folder.
std::wstring app_data_dir();
