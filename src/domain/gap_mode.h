// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// How a run treats the values its tables cannot give.
//
// skip (the default): a missing value never enters an interpolation. At the
// latitude step an entry missing in one band of the pair takes the other
// band's kernel; the day spline runs only over consecutive present day nodes;
// the albedo line needs both albedo nodes present.
// legacy: the earlier treatment, to the byte: the missing entries' numbers and
// the 999 fills enter the latitude, day and albedo interpolations.
#include <optional>
#include <string_view>

namespace o3avk {

enum class gap_mode { skip, legacy };

inline constexpr gap_mode default_gap_mode = gap_mode::skip;
inline constexpr char gaps_option[] = "--gaps";

constexpr std::string_view gap_mode_name(gap_mode mode) { return mode == gap_mode::skip ? "skip" : "legacy"; }

constexpr std::optional<gap_mode> parse_gap_mode(std::string_view name) {
    if (name == "skip") return gap_mode::skip;
    if (name == "legacy") return gap_mode::legacy;
    return std::nullopt;
}

}  // namespace o3avk
