// qf course add/list/edit/rm, qf settings, qf stats.
#include <memory>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/json_out.h"
#include "core/dates.h"
#include "core/os.h"
#include "core/strings.h"
#include "core/utf.h"
#include "library/course_folder.h"
#include "library/ocr_stage.h"
#include "timetable/edit.h"
#include "timetable/weeks.h"

namespace {

// Settings that `qf settings` shows, in this order.
const char* const kSettingKeys[] = {"root_dir", "out_dir",  "last_term", "tt_term",  "tt_start",
                                    "tt_weeks", "tt_class", "tt_major",  "tt_college", "ocr"};

// Each sub-command that add_command creates gets its own record. The Option pointers let form_from
// tell an option that was typed, even with an empty value, from one that was absent.
struct CourseOpts {
    std::string course;   // COURSE of edit and rm
    std::string name;
    std::string term, teacher, end, status, root, note;
    int hw = 0;
    bool json = false;
    std::string key, value;          // of settings
    // Bound only by settings, where it tells KEY alone from KEY VALUE.
    CLI::Option* o_value = nullptr;
    // Bound only by edit. Under add it stays null, so pick falls back to the stored name.
    CLI::Option* o_name = nullptr;
    CLI::Option* o_term = nullptr;
    CLI::Option* o_teacher = nullptr;
    CLI::Option* o_end = nullptr;
    CLI::Option* o_status = nullptr;
    CLI::Option* o_root = nullptr;
    CLI::Option* o_hw = nullptr;
    CLI::Option* o_note = nullptr;
};

// Binds the form fields shared by add and edit and keeps each Option so that its count() can be
// checked later.
void add_form_options(CLI::App* sub, CourseOpts& o) {
    o.o_term = sub->add_option("--term", o.term, "Term, e.g. 2026-秋 (new courses: the last one entered)");
    o.o_teacher = sub->add_option("--teacher", o.teacher, "Teacher");
    o.o_end = sub->add_option("--end", o.end, "End of the course, YYYY-MM-DD");
    // IsMember rejects any other status while the command line is parsed, before the command runs.
    o.o_status = sub->add_option("--status", o.status, "进行中, 已结课 or 已归档")
                     ->check(CLI::IsMember(course_status_list()));
    o.o_root = sub->add_option("--root", o.root,
                               "add: the folder the course folder goes into; edit: the course folder");
    o.o_hw = sub->add_option("--hw", o.hw, "Expected number of assignments");
    o.o_note = sub->add_option("--note", o.note, "Note");
}

// The course forms' fields: `c` gives the values not typed on the command line.
CourseForm form_from(const CourseOpts& o, const Course& c) {
    // A typed option wins even when its value is empty, so --note "" clears the note. A null
    // option always keeps the stored value.
    auto pick = [](CLI::Option* opt, const std::string& typed, const std::string& stored) {
        return u16(opt && opt->count() ? typed : stored);
    };
    CourseForm f;
    f.name = pick(o.o_name, o.name, c.name);
    f.term = pick(o.o_term, o.term, c.term);
    f.teacher = pick(o.o_teacher, o.teacher, c.teacher);
    f.end_date = pick(o.o_end, o.end, c.end_date);
    f.status = pick(o.o_status, o.status, c.status);
    // o_root and o_hw are used without a null check, so add_form_options must have run on this
    // record. A typed --root is made absolute.
    f.folder = o.o_root->count() ? arg_path(o.root) : u16(c.root_path);
    // The count travels as text, as the form field does. For example, --hw 5 becomes L"5".
    f.hw_count = u16(o.o_hw->count() ? std::to_string(o.hw) : std::to_string(c.hw_count));
    f.note = pick(o.o_note, o.note, c.note);
    return f;
}

int course_add(Cli& cli, const CourseOpts& o) {
    if (!open_database(cli)) return kExitFailed;
    // new_course_start supplies the defaults for fields that were not typed. The name is then set
    // from NAME, since add has no --name.
    CourseForm form = form_from(o, new_course_start(cli.db));
    form.name = u16(o.name);
    NewCourseResult r = new_course(cli.db, form);
    if (!r.ok) return fail(r.message);
    // The new id and the folder, separated by a tab.
    print_out(std::to_string(r.course.id) + "\t" + u8(os::native_path(r.folder)));
    return kExitOk;
}

int course_list(Cli& cli, const CourseOpts& o) {
    if (!open_database(cli)) return kExitFailed;
    std::vector<Course> courses = cli.db.list_courses();
    if (o.json) {
        print_json(list_json(courses, course_json));
        return kExitOk;
    }
    for (const Course& c : courses)
        print_out(std::to_string(c.id) + "\t" + c.name + "\t" + c.term + "\t" + c.teacher + "\t" +
                  c.end_date + "\t" + c.status + "\t" + std::to_string(c.hw_count) + "\t" +
                  u8(os::native_path(u16(c.root_path))));
    return kExitOk;
}

// Compares the fields the form can change plus the id. created_at is left out.
bool same_fields(const Course& a, const Course& b) {
    return a.id == b.id && a.name == b.name && a.term == b.term && a.teacher == b.teacher &&
           a.end_date == b.end_date && a.status == b.status && a.root_path == b.root_path &&
           a.note == b.note && a.hw_count == b.hw_count;
}

int course_edit(Cli& cli, const CourseOpts& o) {
    if (!open_database(cli)) return kExitFailed;
    Course c;
    if (!find_course(cli.db, o.course, c)) return kExitFailed;
    // Reads the course back from the database afterwards and compares it field by field with c.
    // Any difference is reported as a failed save, using db.err when it is set.
    std::string log = edit_course(cli.db, c, form_from(o, c));
    // The form ignores a failed update; the command line reports it.
    if (!same_fields(cli.db.get_course(c.id), c))
        return fail(cli.db.err.empty() ? "qf: the course could not be saved" : cli.db.err.str());
    print_out(log);
    return kExitOk;
}

int course_rm(Cli& cli, const CourseOpts& o) {
    if (!open_database(cli)) return kExitFailed;
    Course c;
    if (!find_course(cli.db, o.course, c)) return kExitFailed;
    if (!cli.db.delete_course(c.id)) return fail(cli.db.err);
    return kExitOk;
}

// Checks the key against the list of settings.
bool known_setting(const std::string& key) {
    for (const char* k : kSettingKeys)
        if (key == k) return true;
    return false;
}

// The term start and the number of weeks go through the timetable settings
// form's reading, which checks them, and are saved as that form saves.
int save_tt_setting(Database& db, const std::string& key, const std::string& value) {
    // Fills the entire settings form from the stored values and replaces only field 0 (start) or
    // field 1 (weeks). The other field then goes through the same check with its stored value.
    tt::TermInfo stored = db.tt_term();
    std::vector<tt::TimeSlot> slots = db.tt_list_slots();
    // With no stored time slots, the defaults are used, so the form always has slots to carry
    // through and save.
    if (slots.empty()) slots = tt::default_slots();
    tt::FormText form = tt::settings_form(stored, slots, u16(today_str()));
    std::vector<std::wstring> values;
    for (const tt::FieldText& f : form.fields) values.push_back(f.value);
    values[key == "tt_start" ? 0 : 1] = u16(value);
    tt::TermInfo term;
    std::vector<tt::TimeSlot> new_slots;
    std::wstring message;
    if (!tt::settings_from_form(stored, slots, values, term, new_slots, message))
        return fail(u8(message));
    if (!db.tt_save_term(term) || !db.tt_save_slots(new_slots)) return fail(db.err);
    // Prints the form's log line for the saved start date and number of weeks.
    print_out(tt::settings_log(tt::settings_summary(u16(term.start)), term.weeks));
    return kExitOk;
}

int settings(Cli& cli, const CourseOpts& o) {
    const std::string& key = o.key;
    // Unknown keys are rejected with exit code 2 before the database is opened.
    if (!key.empty() && !known_setting(key)) {
        std::string keys;
        // Builds "root_dir, out_dir, …", the comma-separated list of known keys, for the message.
        for (const char* k : kSettingKeys) keys += std::string(keys.empty() ? "" : ", ") + k;
        print_err("qf: unknown setting \"" + key + "\"; the settings are " + keys);
        return kExitUsage;
    }
    if (!open_database(cli)) return kExitFailed;
    Database& db = cli.db;
    if (key.empty()) {
        // With no KEY, every setting is printed as a tab-separated line, and a missing setting
        // shows as empty.
        for (const char* k : kSettingKeys) print_out(std::string(k) + "\t" + db.get_setting(k, ""));
        return kExitOk;
    }
    // count() tells KEY alone, which prints the value, from KEY with an empty VALUE, which sets
    // it.
    if (!o.o_value->count()) {
        print_out(db.get_setting(key, ""));
        return kExitOk;
    }
    const std::string& value = o.value;
    if (key == "root_dir" || key == "out_dir") {
        // A folder typed relative to the current directory is stored absolute.
        std::wstring typed = trim(value).empty() ? std::wstring() : arg_path(trim(value));
        std::wstring root = key == "root_dir" ? typed : u16(db.get_setting("root_dir", ""));
        std::wstring out = key == "out_dir" ? typed : u16(db.get_setting("out_dir", ""));
        save_folder_settings(db, root, out);
        return kExitOk;
    }
    if (key == "last_term") return db.set_setting(key, trim(value)) ? kExitOk : fail(db.err);
    if (key == kOcrSetting) {
        // After trimming, only "0" or "1" is accepted.
        if (trim(value) != "0" && trim(value) != "1") return fail("ocr 只能设为 1（识别扫描件和图片）或 0（不识别）");
        return set_ocr_enabled(db, trim(value) == "1") ? kExitOk : fail(db.err);
    }
    if (key == "tt_start" || key == "tt_weeks") return save_tt_setting(db, key, value);
    // Any other known key ends here and is refused with exit code 2.
    print_err("qf: " + key + " is written by the timetable import (qf tt import)");
    return kExitUsage;
}

int stats(Cli& cli, const CourseOpts&) {
    if (!open_database(cli)) return kExitFailed;
    int64_t courses = 0, files = 0, indexed = 0;
    uint64_t total = 0;
    cli.db.stats(courses, files, indexed, total);
    print_out("courses\t" + std::to_string(courses));
    print_out("files\t" + std::to_string(files));
    print_out("indexed\t" + std::to_string(indexed));
    // The total appears twice: as a raw byte count and as a readable size.
    print_out("total_size\t" + std::to_string(total) + "\t" + format_size(total));
    return kExitOk;
}

}  // namespace

void add_course_commands(Cli& cli) {
    const char* course_help = "Course id or exact name";
    CLI::App* course = cli.app.add_subcommand("course", "Add, list, edit and remove courses");
    // A bare "qf course" is a usage error, since exactly one of add, list, edit or rm must follow.
    course->require_subcommand(1);

    // Each add_command call below points o at a new record, and the options bound after it belong
    // to that sub-command only.
    std::shared_ptr<CourseOpts> o;
    CLI::App* sub = add_command(cli, course, "add",
                                "Create a course: its folder with the category sub-folders, and "
                                "its record; prints the id and the folder",
                                course_add, o);
    sub->add_option("NAME", o->name, "Course name")->required();
    add_form_options(sub, *o);

    sub = add_command(cli, course, "list",
                      "List the courses: id, name, term, teacher, end, status, assignments, folder",
                      course_list, o);
    sub->add_flag("--json", o->json, "One JSON array of course records");

    sub = add_command(cli, course, "edit",
                      "Change a course's fields; a new --root only points the course at another "
                      "folder",
                      course_edit, o);
    sub->add_option("COURSE", o->course, course_help)->required();
    // Only edit has --name; add takes the name from the NAME positional.
    o->o_name = sub->add_option("--name", o->name, "New course name");
    add_form_options(sub, *o);

    sub = add_command(cli, course, "rm",
                      "Remove a course's records (files, index, assignments); its folder stays on "
                      "disk",
                      course_rm, o);
    sub->add_option("COURSE", o->course, course_help)->required();

    sub = add_command(cli, &cli.app, "settings",
                      "Show all settings, show one (KEY), or change one (KEY VALUE): root_dir, "
                      "out_dir, last_term, tt_start, tt_weeks; tt_term, tt_class, tt_major and "
                      "tt_college come from the timetable import",
                      settings, o);
    sub->add_option("KEY", o->key, "Setting name");
    // The Option is kept so that settings can check whether VALUE was given.
    o->o_value = sub->add_option("VALUE", o->value, "New value");

    // stats binds no options, so its record is never read.
    add_command(cli, &cli.app, "stats",
                "Library statistics: courses, files, indexed files, total size", stats, o);
}
