// The timetable's records, as the store keeps them (rows of tt_entries and
// tt_slots, and the term settings) and every timetable module passes them
// around. They hold UTF-8 text because they go to the database as they are.
#pragma once

#include <cstdint>
#include <string>

namespace tt {

// One class meeting (a row of tt_entries). week_bits: bit w-1 is week w, weeks 1-30.
struct Entry {
    int64_t id = 0;
    int day = 0;    // 1 = Monday ... 7 = Sunday; 0 when the course has no fixed time
    int slot = 0;   // period number; 0 when the course has no fixed time
    std::string name;
    std::string teacher;
    std::string place;
    std::string weeks;
    uint32_t week_bits = 0;
    std::string note;
};

// One period of the day (a row of tt_slots); times are "HH:MM".
struct TimeSlot {
    int slot = 0;
    std::string name;
    std::string start;
    std::string end;
};

// How many fixed-time entries of one course the timetable holds, and how many
// of them meet in a given week.
struct MeetingCount {
    uint32_t total = 0;
    uint32_t this_week = 0;
    bool operator==(const MeetingCount&) const = default;
};

// Term facts, kept as settings.
struct TermInfo {
    std::string term;
    std::string start;   // "YYYY-MM-DD" or empty
    int weeks = 20;
    std::string class_name;
    std::string major;
    std::string college;
};

}  // namespace tt
