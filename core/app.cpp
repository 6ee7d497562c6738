/*
 * Returns the build's version string and picks the data folder: a `data` folder beside the program
 * when portable.txt is there, else Quillfolio under the user's data folder.
 */
#include "core/app.h"

#include "core/os.h"
#include "core/paths.h"
#include "qf_version.h"

const char* app_version() { return QF_VERSION; }

std::wstring app_data_dir() {
    std::wstring exe = os::exe_dir();
    if (!exe.empty() && os::file_info(path_join(exe, L"portable.txt")).exists)
        return path_join(exe, L"data");
    std::wstring base = os::user_data_dir();
    // With no user data folder found, the drive root is used.
    if (base.empty()) base = L"C:\\";
    return path_join(base, L"Quillfolio");
}
