// The command groups of qf; each adds its sub-commands to the application.
#pragma once

#include "cli/cli_common.h"

void add_course_commands(Cli& cli);    // course, settings, stats
void add_library_commands(Cli& cli);   // import, scan, files, dupes, hw, remind
void add_search_commands(Cli& cli);    // index, search, extract
void add_archive_commands(Cli& cli);   // archive, export
void add_tt_commands(Cli& cli);        // sheet, tt
