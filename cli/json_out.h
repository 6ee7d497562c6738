// The records of the core as JSON objects whose members carry the fields'
// names in the code, and printing one JSON document.
#pragma once

#include <vector>

#include <nlohmann/json.hpp>

#include "library/reminders.h"
#include "library/search.h"
#include "sheet/xls.h"
#include "store/db.h"
#include "timetable/sheet_parser.h"
#include "store/tt_rows.h"

nlohmann::ordered_json course_json(const Course& c);
nlohmann::ordered_json file_json(const FileRow& f);
nlohmann::ordered_json hit_json(const SearchHit& h);
nlohmann::ordered_json assignment_json(const Assignment& a);
nlohmann::ordered_json entry_json(const tt::Entry& e);
nlohmann::ordered_json slot_json(const tt::TimeSlot& s);
nlohmann::ordered_json term_json(const tt::TermInfo& t);
nlohmann::ordered_json import_result_json(const tt::ImportResult& r);
nlohmann::ordered_json sheet_json(const xls::Sheet& s);

template <class T, class F>
nlohmann::ordered_json list_json(const std::vector<T>& items, F to_json) {
    nlohmann::ordered_json a = nlohmann::ordered_json::array();
    for (const T& item : items) a.push_back(to_json(item));
    return a;
}

// Indented, on stdout; bytes that are not UTF-8 become U+FFFD.
void print_json(const nlohmann::ordered_json& doc);
