// SPDX-License-Identifier: BSD-3-Clause
#include "input/number_parse.h"

#include <bit>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <cstdint>
#include <string>
#include <system_error>

#include "domain/powers_of_ten.h"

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
// so one correctly rounded multiplication or division gives the correctly
// rounded value.
constexpr int max_exact_digits = 15;
constexpr int max_exact_power = max_exact_power_of_ten;

// Exponents of at most this many digits are read by the fast path.
constexpr int max_fast_exponent_digits = 4;

// Eight bytes from p as one word, the first byte lowest: those from `end`
// on (p + 8 may reach past it, up to `readable_end`) read as zero bytes.
inline std::uint64_t eight_bytes(const char* p, const char* end, const char* readable_end) {
    std::uint64_t word = 0;
    if (readable_end - p >= 8) {
        std::memcpy(&word, p, 8);
        if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
        const std::ptrdiff_t kept = end - p;
        if (kept < 8) word &= (std::uint64_t{1} << (8 * kept)) - 1;
        return word;
    }
    for (std::ptrdiff_t i = 0; i < 8 && i < end - p; ++i) {
        word |= static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
    }
    return word;
}

// How many of the word's bytes, from the first, are the digits '0' to '9'.
inline int leading_digits(std::uint64_t word) {
    constexpr std::uint64_t high_nibbles = 0xF0F0F0F0F0F0F0F0, threes = 0x3030303030303030;
    // Per byte: nonzero unless the byte and the byte plus 6 both lie in
    // 0x30..0x3F. A carry out of a byte of 0xFA or more only reaches bytes
    // after it, which no longer count.
    const std::uint64_t off = ((word & high_nibbles) ^ threes) | (((word + 0x0606060606060606) & high_nibbles) ^ threes);
    return off == 0 ? 8 : std::countr_zero(off) / 8;
}

// The number that the first `count` (1 to 8) bytes of the word write in
// decimal, by multiplications that combine neighbouring digits in pairs,
// then in fours, then in eights.
inline std::uint64_t digits_value(std::uint64_t word, int count) {
    std::uint64_t digits = (word & 0x0F0F0F0F0F0F0F0F) << (8 * (8 - count));  // leading zeros in front
    digits = (digits * 10) + (digits >> 8);
    digits = (((digits & 0x000000FF000000FF) * (100 + (1000000ULL << 32))) +
              (((digits >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32)))) >> 32;
    return digits;
}

// A run of digits from p: appended to `mantissa`, counted in `digits`;
// returns its end. Stops early (with more than max_exact_digits) once the
// fast path cannot take the number anyway.
inline const char* digit_run(const char* p, const char* end, const char* readable_end, std::uint64_t& mantissa,
                      int& digits) {
    while (digits <= max_exact_digits) {
        const std::uint64_t word = eight_bytes(p, end, readable_end);
        const int count = leading_digits(word);
        if (count == 0) break;
        mantissa = mantissa * integer_powers_of_ten[count] + digits_value(word, count);  // count <= 8
        digits += count;
        p += count;
        if (count < 8) break;
    }
    return p;
}

}  // namespace

const char* parse_plain_decimal(const char* begin, const char* end, const char* readable_end, double& value) {
    const char* p = begin;
    const bool negative = p < end && *p == '-';
    if (p < end && (*p == '+' || *p == '-')) ++p;
    std::uint64_t mantissa = 0;
    int digits = 0;
    p = digit_run(p, end, readable_end, mantissa, digits);
    int decimals = 0;
    if (p < end && *p == '.') {
        const int before_point = digits;
        p = digit_run(p + 1, end, readable_end, mantissa, digits);
        decimals = digits - before_point;
    }
    if (digits == 0 || digits > max_exact_digits) return nullptr;
    int exponent = 0;
    if (p < end && is_exponent_letter(*p)) {
        ++p;
        const bool exponent_negative = p < end && *p == '-';
        if (p < end && (*p == '+' || *p == '-')) ++p;
        const char* exponent_begin = p;
        while (p < end && is_digit(*p)) {
            if (p - exponent_begin == max_fast_exponent_digits) return nullptr;
            exponent = exponent * 10 + (*p++ - '0');
        }
        if (p == exponent_begin) return nullptr;
        if (exponent_negative) exponent = -exponent;
    }
    const int power = exponent - decimals;
    if (power < -max_exact_power || power > max_exact_power) return nullptr;
    const double exact = static_cast<double>(mantissa);
    const double magnitude = power >= 0 ? exact * exact_powers_of_ten[power] : exact / exact_powers_of_ten[-power];
    value = negative ? -magnitude : magnitude;
    return p;
}

namespace {

}  // namespace

bool parse_real_fast(std::string_view token, double& value) {
    const char* end = token.data() + token.size();
    return parse_plain_decimal(token.data(), end, end, value) == end;
}

parse_outcome parse_real(std::string_view token, double& value) {
    if (parse_real_fast(token, value)) return parse_outcome::ok;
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
