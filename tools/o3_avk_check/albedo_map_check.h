// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// The checks of one albedo map (albedo_MM_494nm.dat): its 360 groups of 180
// numbers, groups cut short by a slash or an empty value (cells that keep
// last month's albedo), numbers a group leaves unread, albedos out of range.
#include <string>
#include <vector>

#include "report.h"
#include <o3avk/inputs.h>

namespace o3avk::check {

// The map read as a run reads it, given its name, or given its text.
std::vector<finding> check_albedo_map(const std::string& name, text_input& input);
std::vector<finding> check_albedo_map(const std::string& name, const std::string& text);

}  // namespace o3avk::check
