// The report of files with identical content.
#pragma once

#include <string>
#include <vector>

#include "store/db.h"

// The text of the duplicate dialog for the groups of Database::find_duplicates.
std::string duplicates_text(const std::vector<DuplicateGroup>& groups);
