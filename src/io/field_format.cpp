// SPDX-License-Identifier: BSD-3-Clause
#include "io/field_format.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "io/powers_of_ten.h"

namespace o3avk {

namespace {

// Long enough for any double in fixed notation with the decimals used here.
constexpr int scratch_size = 512;

void fill(char* out, int width, char c) { std::memset(out, c, static_cast<std::size_t>(width)); }

// Right-aligns text of `length` characters; asterisks when it does not fit.
void place(char* out, int width, const char* text, int length) {
    if (length > width) {
        fill(out, width, '*');
        return;
    }
    fill(out, width - length, ' ');
    std::memcpy(out + (width - length), text, static_cast<std::size_t>(length));
}

const char* non_finite_text(double value) {
    if (std::isnan(value)) return "NaN";
    return value < 0 ? "-Infinity" : "Infinity";
}

void place_non_finite(char* out, int width, double value) {
    const char* text = non_finite_text(value);
    place(out, width, text, static_cast<int>(std::strlen(text)));
}

// Scientific digits of a finite value: `digits` significant digits and the
// exponent of the leading one (d.ddd x 10^exponent).
struct scientific_digits {
    bool negative;
    char digits[20];
    int exponent;
};

scientific_digits scientific(double value, int digit_count) {
    char text[64];
    const auto result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, digit_count - 1);
    scientific_digits s{};
    const char* p = text;
    s.negative = *p == '-';
    if (s.negative) ++p;
    int n = 0;
    for (; p < result.ptr && *p != 'e'; ++p) {
        if (*p != '.') s.digits[n++] = *p;
    }
    ++p;  // 'e'
    const bool negative_exponent = *p == '-';
    ++p;
    int exponent = 0;
    for (; p < result.ptr; ++p) exponent = exponent * 10 + (*p - '0');
    s.exponent = negative_exponent ? -exponent : exponent;
    return s;
}

// Writes the sign and digits of an exponent of `digit_count` digits.
char* put_exponent(char* p, int exponent, int digit_count) {
    *p++ = exponent < 0 ? '-' : '+';
    int magnitude = exponent < 0 ? -exponent : exponent;
    for (int i = digit_count - 1; i >= 0; --i) {
        p[i] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    }
    return p + digit_count;
}

}  // namespace

void format_integer(char* out, int width, std::int64_t value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    place(out, width, text, static_cast<int>(result.ptr - text));
}

void format_fixed_exact(char* out, int width, int decimals, double value) {
    if (!std::isfinite(value)) {
        place_non_finite(out, width, value);
        return;
    }
    char text[scratch_size];
    const auto result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    place(out, width, text, static_cast<int>(result.ptr - text));
}

void format_exponent_exact(char* out, double value) {
    constexpr int significant_digits = 4;
    if (!std::isfinite(value)) {
        place_non_finite(out, exponent_field_width, value);
        return;
    }
    const scientific_digits s = scientific(value, significant_digits);
    // 0.dddd x 10^e with e one above the exponent of d.ddd; zero has e = 0.
    const int exponent = value == 0.0 ? 0 : s.exponent + 1;
    char* p = out;
    *p++ = s.negative ? '-' : '0';
    *p++ = '.';
    std::memcpy(p, s.digits, significant_digits);
    p += significant_digits;
    if (exponent >= -99 && exponent <= 99) {
        *p++ = 'E';
        put_exponent(p, exponent, 2);
    } else {
        put_exponent(p, exponent, 3);
    }
}

void format_progress_day_exact(char* out, double value) {
    constexpr int significant_digits = 15;
    constexpr int trailing_blanks = 5;  // the exponent part's width, left blank in F form
    constexpr int fixed_width = progress_day_width - trailing_blanks;
    if (!std::isfinite(value)) {
        place_non_finite(out, progress_day_width, value);
        return;
    }
    char text[scratch_size];
    int decimals = -1;
    if (value == 0.0) {
        decimals = significant_digits - 1;
    } else {
        // The form is decided on the value rounded to 15 significant digits.
        const int order = scientific(value, significant_digits).exponent + 1;
        if (order >= 0 && order <= significant_digits) decimals = significant_digits - order;
    }
    if (decimals >= 0) {
        auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
        if (decimals == 0) *result.ptr++ = '.';
        place(out, fixed_width, text, static_cast<int>(result.ptr - text));
        fill(out + fixed_width, trailing_blanks, ' ');
        return;
    }
    const scientific_digits s = scientific(value, significant_digits);
    char* p = text;
    if (s.negative) *p++ = '-';
    *p++ = '0';
    *p++ = '.';
    std::memcpy(p, s.digits, significant_digits);
    p += significant_digits;
    *p++ = 'E';
    p = put_exponent(p, s.exponent + 1, 3);
    place(out, progress_day_width, text, static_cast<int>(p - text));
}

// Fast paths. Each scales the value by an exact power of ten (one rounding),
// rounds with integer arithmetic, and falls back to the exact conversion when
// the scaled value lies so near a rounding tie that the scaling's error could
// decide it, or outside the range where the scaling is exact enough.
namespace {

constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Rounds a non-negative scaled value to an integer, or returns false when it
// lies within `doubt` of a tie.
bool round_scaled(double scaled, double doubt, std::uint64_t& rounded) {
    // 0 <= scaled < 2^53 here, so the conversion is exact and cheap.
    const std::int64_t whole = static_cast<std::int64_t>(scaled);
    const double fraction = scaled - static_cast<double>(whole);  // exact
    if (std::abs(fraction - 0.5) < doubt) return false;
    rounded = static_cast<std::uint64_t>(whole + (fraction > 0.5 ? 1 : 0));
    return true;
}

// The four digits of every mantissa 0000..9999, so that the exponent field
// needs no division.
struct four_digit_table {
    char digits[10000][4];
    four_digit_table() {
        for (int n = 0; n < 10000; ++n) {
            digits[n][0] = static_cast<char>('0' + n / 1000);
            digits[n][1] = static_cast<char>('0' + n / 100 % 10);
            digits[n][2] = static_cast<char>('0' + n / 10 % 10);
            digits[n][3] = static_cast<char>('0' + n % 10);
        }
    }
};
const four_digit_table four_digits;

// Writes `count` decimal digits of n, most significant first.
void put_digits(char* out, std::uint64_t n, int count) {
    for (int i = count; i >= 2; i -= 2) {
        std::memcpy(out + i - 2, digit_pairs + 2 * (n % 100), 2);
        n /= 100;
    }
    if (count % 2) out[0] = static_cast<char>('0' + n % 10);
}

int digit_count(std::uint64_t n) {
    int count = 1;
    while (n >= 10) {
        n /= 10;
        ++count;
    }
    return count;
}

// Writes n / 10^decimals in fixed point: the sign, at least `whole_digits`
// digits before the point (1 gives the leading zero of values below 1), the
// point and `decimals` digits; the point also for no decimals when
// `point_always` is set. Returns the end.
char* put_fixed_point(char* p, bool negative, std::uint64_t n, int decimals, int whole_digits,
                      bool point_always) {
    if (negative) *p++ = '-';
    const std::uint64_t unit = static_cast<std::uint64_t>(exact_powers_of_ten[decimals]);
    const std::uint64_t whole = n / unit;
    whole_digits = std::max(whole_digits, digit_count(whole));
    put_digits(p, whole, whole_digits);
    p += whole_digits;
    if (decimals > 0 || point_always) *p++ = '.';
    put_digits(p, n % unit, decimals);
    return p + decimals;
}

bool fast_exponent(char* out, double value) {
    const double magnitude = std::abs(value);
    // From here the scaling power stays within the exact powers of ten.
    if (!(magnitude >= 1e-18 && magnitude < 1e4)) return false;
    // magnitude >= 2^e for this binary exponent e (a normal number here), so
    // floor(e log10 2) is a guess at floor(log10(magnitude)) never above it;
    // 78913 / 2^18 is log10 2 to enough digits for |e| < 1000.
    const int binary_exponent =
        static_cast<int>((std::bit_cast<std::uint64_t>(magnitude) >> 52) & 0x7ff) - 1023;
    int decimal_exponent = (binary_exponent * 78913) >> 18;
    double scaled = magnitude * exact_powers_of_ten[3 - decimal_exponent];
    if (scaled >= 1e4) {
        ++decimal_exponent;
        scaled = magnitude * exact_powers_of_ten[3 - decimal_exponent];
        if (scaled >= 1e4) return false;
    }
    std::uint64_t mantissa = 0;
    // The scaled value is below 1e4, so its rounding error is below 1e-12.
    if (!round_scaled(scaled, 1e-8, mantissa)) return false;
    if (mantissa < 1000) return false;
    if (mantissa == 10000) {
        mantissa = 1000;
        ++decimal_exponent;
    }
    const int exponent = decimal_exponent + 1;
    out[0] = std::signbit(value) ? '-' : '0';
    out[1] = '.';
    std::memcpy(out + 2, four_digits.digits[mantissa], 4);
    out[6] = 'E';
    out[7] = exponent < 0 ? '-' : '+';
    std::memcpy(out + 8, digit_pairs + 2 * (exponent < 0 ? -exponent : exponent), 2);
    return true;
}

// Fixed point with up to 4 decimals for magnitudes below 1e5.
bool fast_fixed(char* out, int width, int decimals, double value) {
    const double magnitude = std::abs(value);
    if (!(magnitude < 1e5) || decimals > 4) return false;
    std::uint64_t n = 0;
    // The scaled value is below 1e9, so its rounding error is below 2e-7.
    if (!round_scaled(magnitude * exact_powers_of_ten[decimals], 1e-6, n)) return false;
    char text[24];
    const char* end = put_fixed_point(text, std::signbit(value), n, decimals, 1, false);
    place(out, width, text, static_cast<int>(end - text));
    return true;
}

// The fixed-point form of G25.15E3 for magnitudes from 0.1 below 1e15.
bool fast_progress_day(char* out, double value) {
    constexpr int significant_digits = 15;
    constexpr int fixed_width = progress_day_width - 5;
    const double magnitude = std::abs(value);
    if (!(magnitude >= 0.1 && magnitude < 1e15)) return false;
    int whole_digits = 0;  // digits before the point of the rounded value
    while (whole_digits < significant_digits && magnitude >= exact_powers_of_ten[whole_digits]) {
        ++whole_digits;
    }
    const int decimals = significant_digits - whole_digits;
    std::uint64_t n = 0;
    // The scaled value is below 2^50, so its rounding error is at most 1/16.
    if (!round_scaled(magnitude * exact_powers_of_ten[decimals], 0.1, n)) return false;
    if (n >= 1000000000000000ull) return false;  // rounded up into the next decade
    char text[24];
    // Fortran's F editing always writes the point: 999999999999999.
    const char* end = put_fixed_point(text, std::signbit(value), n, decimals, 1, true);
    place(out, fixed_width, text, static_cast<int>(end - text));
    fill(out + fixed_width, 5, ' ');
    return true;
}

}  // namespace

void format_exponent(char* out, double value) {
    if (!fast_exponent(out, value)) format_exponent_exact(out, value);
}

void format_fixed(char* out, int width, int decimals, double value) {
    if (!fast_fixed(out, width, decimals, value)) format_fixed_exact(out, width, decimals, value);
}

void format_progress_day(char* out, double value) {
    if (!fast_progress_day(out, value)) format_progress_day_exact(out, value);
}

std::optional<std::int32_t> truncated_year(double year) {
    if (!(year > -2147483649.0 && year < 2147483648.0)) return std::nullopt;
    return static_cast<std::int32_t>(std::trunc(year));
}

std::string integer_field(int width, std::int64_t value) {
    std::string s(static_cast<std::size_t>(width), ' ');
    format_integer(s.data(), width, value);
    return s;
}

std::string fixed_field(int width, int decimals, double value) {
    std::string s(static_cast<std::size_t>(width), ' ');
    format_fixed(s.data(), width, decimals, value);
    return s;
}

std::string fixed_text(int decimals, double value) {
    if (!std::isfinite(value)) return std::isnan(value) ? "NaN" : value > 0 ? "Infinity" : "-Infinity";
    char text[scratch_size];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return std::string(text, result.ptr);
}

std::string shortest_text(double value) {
    char text[scratch_size];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::string exponent_field(double value) {
    std::string s(exponent_field_width, ' ');
    format_exponent(s.data(), value);
    return s;
}

std::string progress_day_field(double value) {
    std::string s(progress_day_width, ' ');
    format_progress_day(s.data(), value);
    return s;
}

}  // namespace o3avk
