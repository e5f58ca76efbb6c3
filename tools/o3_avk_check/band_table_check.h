// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// The checks of one band table (o3_avk_lat_NN.dat): its 1320 lines, data
// lines one number short or long, slashes and empty values, which entries
// are missing and how they are marked.
#include <string>
#include <vector>

#include "report.h"
#include <o3avk/inputs.h>

namespace o3avk::check {

// The table read as a run reads it, given its name, or given its text.
std::vector<finding> check_band_table(const std::string& name, text_input& input);
std::vector<finding> check_band_table(const std::string& name, const std::string& text);

}  // namespace o3avk::check
