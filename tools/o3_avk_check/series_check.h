// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// The checks of the measurement series: its records as a run reads them
// (an incomplete last one, those beyond the run's capacity, implausible days,
// columns and years), then its lines, for what those reads let through
// without a word (lines short or long of a value, decimal commas).
#include <string>
#include <vector>

#include "report.h"
#include <o3avk/inputs.h>

namespace o3avk::check {

// The series is read twice, from two inputs of the same file: for its
// records, then line by line. Given its name, or given its text.
std::vector<finding> check_series(const std::string& name, text_input& records, text_input& lines);
std::vector<finding> check_series(const std::string& name, const std::string& text);

}  // namespace o3avk::check
