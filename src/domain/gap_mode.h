// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// How a run treats the values its tables cannot give: the treatments' names
// (what they do, step by step, is gap_policy.h).
//
// skip (the default): a missing value never enters an interpolation. At the
// latitude step an entry missing in one band of the pair takes the other
// band's kernel; the day spline runs only over consecutive present day nodes;
// the albedo line needs both albedo nodes present.
// legacy: the earlier treatment, to the byte: the missing entries' numbers and
// the 999 fills enter the latitude, day and albedo interpolations.
#include <optional>
#include <string>
#include <string_view>

namespace o3avk {

enum class gap_mode { skip, legacy };

inline constexpr gap_mode default_gap_mode = gap_mode::skip;
inline constexpr char gaps_option[] = "--gaps";

struct gap_mode_name_row {
    gap_mode mode;
    std::string_view name;  // as --gaps, Python and the provenance give it
};
inline constexpr gap_mode_name_row gap_mode_names[] = {{gap_mode::skip, "skip"}, {gap_mode::legacy, "legacy"}};

constexpr std::string_view gap_mode_name(gap_mode mode) {
    for (const gap_mode_name_row& row : gap_mode_names) {
        if (row.mode == mode) return row.name;
    }
    return gap_mode_names[0].name;  // not reached: every mode has its name
}

constexpr std::optional<gap_mode> parse_gap_mode(std::string_view name) {
    for (const gap_mode_name_row& row : gap_mode_names) {
        if (row.name == name) return row.mode;
    }
    return std::nullopt;
}

// "skip or legacy".
inline std::string gap_mode_names_text() {
    std::string text;
    for (std::size_t i = 0; i < std::size(gap_mode_names); ++i) {
        text += (i == 0 ? "" : i + 1 == std::size(gap_mode_names) ? " or " : ", ") + std::string(gap_mode_names[i].name);
    }
    return text;
}

}  // namespace o3avk
