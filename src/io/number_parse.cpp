// SPDX-License-Identifier: BSD-3-Clause
#include "io/number_parse.h"

#include <charconv>
#include <cstdint>
#include <string>
#include <system_error>

#include "io/powers_of_ten.h"

namespace o3avk {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_exponent_letter(char c) {
    return c == 'e' || c == 'E' || c == 'd' || c == 'D' || c == 'q' || c == 'Q';
}

// Where the parts of a real token lie; positions index the token.
struct real_shape {
    bool valid = false;
    bool negative = false;
    std::size_t mantissa_begin = 0;  // after the sign
    std::size_t exponent_letter = std::string_view::npos;
};

real_shape scan_real(std::string_view t) {
    real_shape shape;
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        shape.negative = t[i] == '-';
        ++i;
    }
    shape.mantissa_begin = i;
    std::size_t digits = 0;
    while (i < t.size() && is_digit(t[i])) { ++i; ++digits; }
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && is_digit(t[i])) { ++i; ++digits; }
    }
    if (digits == 0) return shape;
    if (i < t.size() && is_exponent_letter(t[i])) {
        shape.exponent_letter = i;
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        std::size_t exponent_digits = 0;
        while (i < t.size() && is_digit(t[i])) { ++i; ++exponent_digits; }
        if (exponent_digits == 0) return shape;
    }
    shape.valid = i == t.size();
    return shape;
}

// Decimal order of magnitude of a valid real token whose conversion was out of
// range: negative means the value lies below 1, so the range error was an
// underflow. Saturates, so that exponents of any length are safe.
long decimal_magnitude(std::string_view t, const real_shape& shape) {
    const std::size_t mantissa_end =
        shape.exponent_letter == std::string_view::npos ? t.size() : shape.exponent_letter;
    long magnitude = 0;
    bool seen_nonzero = false;
    bool after_point = false;
    for (std::size_t i = shape.mantissa_begin; i < mantissa_end; ++i) {
        const char c = t[i];
        if (c == '.') { after_point = true; continue; }
        if (!seen_nonzero && c == '0') {
            if (after_point) --magnitude;
            continue;
        }
        seen_nonzero = true;
        if (!after_point && magnitude < 100000) ++magnitude;
    }
    if (shape.exponent_letter == std::string_view::npos) return magnitude;
    std::size_t i = shape.exponent_letter + 1;
    bool exponent_negative = false;
    if (t[i] == '+' || t[i] == '-') exponent_negative = t[i++] == '-';
    long exponent = 0;
    for (; i < t.size(); ++i) {
        if (exponent < 100000) exponent = exponent * 10 + (t[i] - '0');
    }
    return magnitude + (exponent_negative ? -exponent : exponent);
}

// Clinger's fast path: a decimal of at most max_exact_digits digits is an
// integer below 2^53, and 10^k up to 10^max_exact_power is a double exactly,
// so one correctly rounded division gives the correctly rounded value.
constexpr int max_exact_digits = 15;
constexpr int max_exact_power = max_exact_power_of_ten;

// Exponents of at most this many digits are read by the fast path.
constexpr int max_fast_exponent_digits = 4;

// [sign] digits [. digits] [letter [sign] digits] with at most
// max_exact_digits digits and a net power of ten within max_exact_power:
// true with the value, formed by one correctly rounded multiplication or
// division of two exact doubles. Anything else is left to the general
// conversion.
bool parse_plain_decimal(std::string_view t, double& value) {
    std::size_t i = 0;
    const bool negative = !t.empty() && t[0] == '-';
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) ++i;
    std::uint64_t mantissa = 0;
    int digits = 0;
    int decimals = 0;
    bool point = false;
    for (; i < t.size(); ++i) {
        const char c = t[i];
        if (is_digit(c)) {
            if (++digits > max_exact_digits) return false;
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
            decimals += point;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (digits == 0) return false;
    int exponent = 0;
    if (i < t.size()) {
        if (!is_exponent_letter(t[i])) return false;
        ++i;
        const bool exponent_negative = i < t.size() && t[i] == '-';
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        int exponent_digits = 0;
        for (; i < t.size(); ++i) {
            if (!is_digit(t[i]) || ++exponent_digits > max_fast_exponent_digits) return false;
            exponent = exponent * 10 + (t[i] - '0');
        }
        if (exponent_digits == 0) return false;
        if (exponent_negative) exponent = -exponent;
    }
    const int power = exponent - decimals;
    if (power < -max_exact_power || power > max_exact_power) return false;
    const double exact = static_cast<double>(mantissa);
    const double magnitude = power >= 0 ? exact * exact_powers_of_ten[power] : exact / exact_powers_of_ten[-power];
    value = negative ? -magnitude : magnitude;
    return true;
}

}  // namespace

bool parse_real_fast(std::string_view token, double& value) { return parse_plain_decimal(token, value); }

parse_outcome parse_real(std::string_view token, double& value) {
    if (parse_plain_decimal(token, value)) return parse_outcome::ok;
    const real_shape shape = scan_real(token);
    if (!shape.valid) return parse_outcome::not_a_number;

    // std::from_chars takes neither a leading '+' nor the D and Q letters.
    std::string_view text = token;
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::string rewritten;
    if (shape.exponent_letter != std::string_view::npos) {
        const char letter = token[shape.exponent_letter];
        if (letter != 'e' && letter != 'E') {
            rewritten.assign(text);
            rewritten[shape.exponent_letter - (token.size() - text.size())] = 'e';
            text = rewritten;
        }
    }
    double parsed = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error == std::errc::result_out_of_range) {
        if (decimal_magnitude(token, shape) >= 0) return parse_outcome::out_of_range;
        value = shape.negative ? -0.0 : 0.0;
        return parse_outcome::ok;
    }
    if (error != std::errc() || end != text.data() + text.size()) return parse_outcome::not_a_number;
    value = parsed;
    return parse_outcome::ok;
}

parse_outcome parse_integer(std::string_view token, std::int32_t& value) {
    std::size_t i = 0;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
    const std::size_t digits_begin = i;
    while (i < token.size() && is_digit(token[i])) ++i;
    if (i == digits_begin || i != token.size()) {
        return scan_real(token).valid ? parse_outcome::not_an_integer : parse_outcome::not_a_number;
    }
    std::string_view text = token;
    if (text.front() == '+') text.remove_prefix(1);
    std::int32_t parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error == std::errc::result_out_of_range) return parse_outcome::out_of_range;
    if (error != std::errc() || end != text.data() + text.size()) return parse_outcome::not_a_number;
    value = parsed;
    return parse_outcome::ok;
}

}  // namespace o3avk
