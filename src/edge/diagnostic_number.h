// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// How every number in a diagnostic is written, beneath the diagnostics and
// the failures that carry them.
#include <concepts>
#include <string>

namespace o3avk {

// A number in a diagnostic, as a user would write it in an input: the
// shortest text that reads back as the same double (600, 0.25, 78.923, 1e17,
// 2.5e-7), or an integer's digits.
std::string diagnostic_number(double value);
// A value computed from the inputs, rounded to `significant` digits, in the
// same form (-5.7 for 354.3 - 360; 0.1235 for 4 digits of 0.123456).
std::string diagnostic_number(double value, int significant);
template <std::integral Integer>
std::string diagnostic_number(Integer value) {
    return std::to_string(value);
}

}  // namespace o3avk
