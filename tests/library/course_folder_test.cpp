/*
 * Tests how course folders are named and made. course_folder_name reduces any course name to one
 * path segment, and unique_course_folder numbers a name that is already taken.
 * add_course_with_folder and new_course create the folder with one subfolder per category and
 * store the course, while edit_course changes only the record. The settings helpers choose the
 * course root and the output folders. The fixture's root_dir setting points at dir/courses, so
 * courses made with no explicit root land there.
 */
#include "library_env.h"

#include "core/files.h"
#include "core/os.h"
#include "core/paths.h"
#include "core/utf.h"
#include "library/categories.h"

namespace {

using CourseFolder = LibraryEnv;

// Sorts the names so that a listing compares equal whatever order the directory returns them in.
std::vector<std::wstring> entries(const std::wstring& dir) {
    std::vector<os::DirEntry> list;
    os::list_dir(dir, list);
    std::vector<std::wstring> names;
    for (const os::DirEntry& e : list) names.push_back(e.name);
    std::sort(names.begin(), names.end());
    return names;
}

// A course folder counts as complete only when every name from category_list exists under it as a
// subfolder.
void expect_course_folder(const std::wstring& folder) {
    EXPECT_TRUE(dir_exists(folder)) << u8(folder);
    for (const std::string& cat : category_list())
        EXPECT_TRUE(dir_exists(path_join(folder, u16(cat)))) << cat;
}

}  // namespace

TEST(CourseFolderName, KeepsEveryNameInsideOneFolderLevel) {
    struct Case {
        const char* name;
        const wchar_t* want;
    } cases[] = {
        {"数据结构", L"数据结构"},
        {"..\\..\\x", L".._.._x"},
        {"a/../../b", L"a_.._.._b"},
        {"C:\\Windows", L"C__Windows"},
        {"/etc", L"_etc"},
        {"..", L"_"},
        {"...", L"_"},
        {"", L"_"},
        {"高数. . ", L"高数"},
        {"a<b>c:d\"e|f?g*h", L"a_b_c_d_e_f_g_h"},
        {"tab\there", L"tab_here"},
        {"CON", L"CON_"},
        {"con.txt", L"con_.txt"},
        {"Nul", L"Nul_"},
        {"COM1", L"COM1_"},
        {"lpt9.x.y", L"lpt9_.x.y"},
        {"COM0", L"COM0"},
        {"CONSOLE", L"CONSOLE"},
        {"AUX .md", L"AUX _.md"},
    };
    // The cases show the rules. Separators, drive colons, reserved characters and tabs each become
    // "_". Empty or all-dot names become "_", and trailing dots and spaces are trimmed. A device
    // stem such as CON, NUL, COM1 or LPT9 in any case gets "_" before any extension ("AUX .md"
    // gives "AUX _.md"), while COM0 and CONSOLE are left as they are.
    for (const Case& c : cases) EXPECT_EQ(course_folder_name(c.name), c.want) << c.name;
}

TEST_F(CourseFolder, HostileNamesStayInsideTheRootAndKeepTheirName) {
    const std::wstring root = dir / "root";
    ASSERT_TRUE(make_dirs(root));
    for (const char* name : {"..\\..\\x", "a/../../b", "C:\\Windows", "/etc", "..", "CON", "NUL.txt"}) {
        Course c;
        c.name = name;
        std::wstring folder;
        // Passing an explicit root overrides the root_dir setting.
        ASSERT_EQ(add_course_with_folder(db, c, root, folder), CourseCreate::ok) << name;
        EXPECT_EQ(path_parent(folder), root) << name;
        expect_course_folder(folder);
        Course stored = db.get_course(c.id);
        // The record keeps the name as typed; only the folder path is sanitized.
        EXPECT_EQ(stored.name, name);
        EXPECT_EQ(stored.root_path, u8(folder));
    }
    // Nothing appeared beside the root or above it.
    EXPECT_EQ(entries(dir.path()), (std::vector<std::wstring>{L"db", L"root"}));
    // Seven names give seven separate folders, so no two hostile names collapsed onto one.
    EXPECT_EQ(entries(root).size(), 7u);
}

TEST_F(CourseFolder, SameNameGetsNumberedFoldersUpToNinetyNine) {
    Course a = make_course("数据结构");
    Course b = make_course("数据结构");
    // make_course passes an empty root, so the default root from the root_dir setting is used.
    EXPECT_EQ(u16(a.root_path), dir / "courses/数据结构");
    EXPECT_EQ(u16(b.root_path), dir / "courses/数据结构(2)");
    expect_course_folder(u16(b.root_path));

    const std::wstring root = dir / "full";
    make_dirs(path_join(root, L"高数"));
    for (int n = 2; n <= 98; ++n) make_dirs(path_join(root, L"高数(" + std::to_wstring(n) + L")"));
    // With the base name and (2) through (98) taken, the next free number is 99.
    EXPECT_EQ(unique_course_folder(root, L"高数"), path_join(root, L"高数(99)"));
    make_dirs(path_join(root, L"高数(99)"));
    // Once (99) exists as well, the answer is still (99), so numbering ends there.
    EXPECT_EQ(unique_course_folder(root, L"高数"), path_join(root, L"高数(99)"));
}

TEST_F(CourseFolder, DeletedCourseLeavesItsFolderSoTheNextGetsANumber) {
    Course a = make_course("线代");
    testkit::write(u16(a.root_path) + L"\\课件\\a.pdf", "x");
    ASSERT_TRUE(db.delete_course(a.id));
    // Deleting the course leaves its files on disk, so the folder name stays taken.
    EXPECT_TRUE(file_exists(u16(a.root_path) + L"\\课件\\a.pdf"));
    Course b = make_course("线代");
    EXPECT_EQ(u16(b.root_path), dir / "courses/线代(2)");
}

TEST_F(CourseFolder, NewCourseFromTheForm) {
    CourseForm f;
    f.name = L"  操作系统 ";
    f.term = L" 2026-春 ";
    f.teacher = L"李老师";
    f.end_date = L"2026-07-01";
    f.status = L"";
    f.folder = L"   ";
    f.hw_count = L" 12";
    f.note = L" 备注 ";
    // The form fields are trimmed. An empty status becomes 进行中, a blank folder means the default
    // root, and " 12" parses to 12.
    NewCourseResult r = new_course(db, f);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.folder, dir / "courses/操作系统");
    expect_course_folder(r.folder);
    Course c = db.get_course(r.course.id);
    EXPECT_EQ(c.name, "操作系统");
    EXPECT_EQ(c.term, "2026-春");
    EXPECT_EQ(c.status, "进行中");
    EXPECT_EQ(c.hw_count, 12);
    EXPECT_EQ(c.note, "备注");
    EXPECT_EQ(c.root_path, u8(r.folder));
    // The term typed into the form is saved as last_term, which replaces the default passed here.
    EXPECT_EQ(db.get_setting("last_term", "2026-秋"), "2026-春");
    EXPECT_EQ(r.log, "已创建课程：操作系统（" + c.root_path + "）");

    f.folder = u16(u8(dir / "elsewhere"));
    f.hw_count = L"abc";
    r = new_course(db, f);
    ASSERT_TRUE(r.ok);
    // A chosen folder is a parent: the course still gets its own subfolder named after the course.
    EXPECT_EQ(r.folder, dir / "elsewhere/操作系统");
    // Text with no leading digits gives 0.
    EXPECT_EQ(db.get_course(r.course.id).hw_count, 0);

    f.folder = u16(u8(dir / "third"));
    f.hw_count = L"99999999999 期中";
    r = new_course(db, f);
    ASSERT_TRUE(r.ok);
    // Leading digits that overflow are clamped to kMaxHwCount, and the trailing text is ignored.
    EXPECT_EQ(r.course.hw_count, kMaxHwCount);
}

TEST_F(CourseFolder, NewCourseFailuresSayWhy) {
    CourseForm f;
    f.name = L"  ";
    NewCourseResult r = new_course(db, f);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.warning);
    EXPECT_EQ(r.message, "课程名称不能为空。");
    // A blank name is only a warning and creates nothing, not even the default root.
    EXPECT_FALSE(dir_exists(dir / "courses"));

    testkit::write(dir / "afile", "x");
    f.name = L"编译原理";
    f.folder = dir / "afile";
    r = new_course(db, f);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.warning);
    // A parent that is a regular file makes folder creation fail; the message names the full
    // target path after a newline.
    EXPECT_EQ(r.message, "无法创建课程目录：\n" + u8(dir / "afile/编译原理"));

    f.folder = dir / "ok";
    db.close();
    r = new_course(db, f);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "创建课程失败：add_course: 数据库未打开");
    // The folder is made before the record is written, so a database failure leaves the complete
    // folder behind.
    expect_course_folder(dir / "ok/编译原理");
}

TEST_F(CourseFolder, EditOverwritesTheRecordOnly) {
    Course c = make_course("离散数学");
    CourseForm f;
    f.name = L" ";
    f.term = L"2026-秋";
    f.status = L"已结课";
    f.folder = dir / "moved";
    f.hw_count = L"4x";
    // The log text ends right after the colon because the stored name is now empty.
    EXPECT_EQ(edit_course(db, c, f), "已更新课程信息：");
    Course stored = db.get_course(c.id);
    EXPECT_EQ(stored.name, "");
    EXPECT_EQ(stored.status, "已结课");
    EXPECT_EQ(stored.root_path, u8(dir / "moved"));
    EXPECT_EQ(stored.hw_count, 4);
    // Only root_path changes; the new folder is not created and nothing is moved.
    EXPECT_FALSE(dir_exists(dir / "moved"));
}

TEST_F(CourseFolder, FolderSettingsAndTheirDefaults) {
    Database fresh;
    ASSERT_TRUE(fresh.open(dir / "fresh.db"));
    // With no settings saved, the root is default_app_dir()/Courses and the output folder is 归档
    // under it.
    EXPECT_EQ(default_course_root(fresh), path_join(default_app_dir(), L"Courses"));
    EXPECT_EQ(settings_out_dir(fresh), path_join(path_join(default_app_dir(), L"Courses"), L"归档"));

    // Both values are trimmed before saving. An empty out_dir is stored empty and falls back to
    // root/归档.
    save_folder_settings(db, L"  " + (dir / "r") + L" ", L"");
    EXPECT_EQ(db.get_setting("root_dir", "x"), u8(dir / "r"));
    EXPECT_EQ(db.get_setting("out_dir", "x"), "");
    EXPECT_EQ(default_course_root(db), dir / "r");
    EXPECT_EQ(settings_out_dir(db), path_join(dir / "r", L"归档"));

    Course c = make_course("概率论");
    const std::wstring own = path_join(u16(c.root_path), L"归档");
    EXPECT_EQ(archive_out_dir(db, c), own);
    EXPECT_EQ(export_out_dir(db, c), own);
    save_folder_settings(db, L"", dir / "out");
    // archive_out_dir takes the configured folder only once it exists, while export_out_dir takes
    // it at once; both otherwise use the course's own 归档.
    EXPECT_EQ(archive_out_dir(db, c), own);   // the folder does not exist
    EXPECT_EQ(export_out_dir(db, c), dir / "out");
    make_dirs(dir / "out");
    EXPECT_EQ(archive_out_dir(db, c), dir / "out");
    EXPECT_EQ(settings_out_dir(db), dir / "out");
}
