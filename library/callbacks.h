// How the long-running library functions report while they run: the desktop
// shell posts the texts and percentages to its window, the command line
// prints them, tests collect them.
#pragma once

#include <functional>
#include <string>

using LogFn = std::function<void(const std::string& line)>;
using ProgressFn = std::function<void(int percent)>;
