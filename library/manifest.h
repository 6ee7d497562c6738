// The material manifests of a course: Markdown (the fullest, with statistics,
// file tree, missing and unindexed items), CSV for spreadsheets and a
// printable HTML page. Each is one UTF-8 string with LF line ends.
#pragma once

#include <string>
#include <vector>

#include "store/db.h"

// rows in the order given; archive_name and archive_sha may be empty (the
// archive lines are left out when the name is). `skipped` lists the course
// files an archive left out, one line each, in a section of their own.
std::string build_manifest_md(Database& db, const Course& course, const std::vector<FileRow>& rows,
                              const std::string& archive_name, const std::string& archive_sha,
                              const std::vector<std::string>& skipped = {});
// No byte-order mark: the caller decides what goes in front.
std::string build_manifest_csv(const Course& course, const std::vector<FileRow>& rows);
std::string build_manifest_html(const Course& course, const std::vector<FileRow>& rows);
