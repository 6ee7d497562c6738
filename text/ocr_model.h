// The recogniser's chi_sim model, carried inside the binary so that it is
// read from memory: a portable folder works from any path, Chinese ones too.
#pragma once

#include <string_view>

// The bytes of chi_sim.traineddata; empty in a build without the recogniser.
std::string_view ocr_model();
