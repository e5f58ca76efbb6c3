// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// The kernel of one record and the values that mark what the tables cannot
// give. How they relate: a band-table entry whose column is below
// missing_column_limit is missing; an entry missing where the latitude step
// cannot do without it becomes missing_fill_value at every level; the later
// steps mix such fills with other values, so everything from
// missing_value_limit on counts as missing, and a level that cannot be built
// is written as missing_fill_value.
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "domain/table_axes.h"

namespace o3avk {

using kernel_profile = std::array<double, level_count>;  // 0.5 km first

inline constexpr double missing_column_limit = 1e17;  // molecules cm^-2; a column below marks a missing entry
inline constexpr double missing_fill_value = 999.0;   // an entry or level that cannot be built
inline constexpr double missing_value_limit = 997.0;  // from here a value is missing
// A fill in both albedo nodes from here on stays at missing_value_limit or
// more through the day and albedo steps (the engine's shortcut).
inline constexpr double certain_fill_limit = 998.0;
static_assert(missing_value_limit < certain_fill_limit && certain_fill_limit < missing_fill_value);

// A value that marks what the tables cannot give (NaN included).
constexpr bool is_missing_value(double value) { return !(value < missing_value_limit); }

// A finite table value that, the same at every day node and in both albedo
// nodes, is missing after the day and albedo steps for every day and every
// finite albedo: rounding moves it by a few units in the last place, far less
// than its distance from missing_value_limit.
constexpr bool is_certain_fill(double value) {
    return value >= certain_fill_limit && value <= std::numeric_limits<double>::max();
}

// A record's kernel: every level given, some levels missing, or none. The
// run's note, the exports' kernel_status and the picture count by it.
enum class kernel_status : std::int8_t { complete = 0, some_levels_missing = 1, no_kernel = 2 };

constexpr kernel_status status_of_kernel(std::size_t missing_levels, std::size_t levels_in_all) {
    return missing_levels == 0              ? kernel_status::complete
           : missing_levels < levels_in_all ? kernel_status::some_levels_missing
                                            : kernel_status::no_kernel;
}

}  // namespace o3avk
