// SPDX-License-Identifier: BSD-3-Clause
#include "edge/diagnostic_number.h"

#include <charconv>

namespace o3avk {

namespace {

// "1e+17" as 1e17 and "2.5e-07" as 2.5e-7: an exponent without its plus sign
// and leading zeros.
std::string as_written(const char* text, std::size_t length) {
    std::string shown(text, length);
    const std::size_t e = shown.find('e');
    if (e == std::string::npos) return shown;
    std::size_t digits = e + 1;
    if (shown[digits] == '+') shown.erase(digits, 1);
    if (shown[digits] == '-') ++digits;
    const std::size_t first = shown.find_first_not_of('0', digits);
    shown.erase(digits, (first == std::string::npos ? shown.size() - 1 : first) - digits);
    return shown;
}

}  // namespace

std::string diagnostic_number(double value) {
    char text[32];  // the longest shortest form of a double is 24 characters
    const auto result = std::to_chars(text, text + sizeof text, value);
    return as_written(text, static_cast<std::size_t>(result.ptr - text));
}

std::string diagnostic_number(double value, int significant) {
    char text[48];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, significant);
    return as_written(text, static_cast<std::size_t>(result.ptr - text));
}

}  // namespace o3avk
