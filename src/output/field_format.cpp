// SPDX-License-Identifier: BSD-3-Clause
#include "output/field_format.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "domain/vector_clones.h"
#include "domain/powers_of_ten.h"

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
// decide it, or outside the range where the scaling is exact enough. Digits
// come from multiplications by reciprocals in fixed point, four at a time,
// not from divisions.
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

// The four digits of n < 10000 as text, the first in the lowest byte: n / 100
// and n % 100 side by side in 16-bit halves, then both divided by 10 at once
// (103 / 1024 is exact enough below 100).
constexpr std::uint32_t four_digit_text(std::uint32_t n) {
    const std::uint32_t hundreds = (n * 5243) >> 19;  // n / 100 below 10^4
    const std::uint32_t pairs = hundreds | ((n - hundreds * 100) << 16);
    const std::uint32_t tens = ((pairs * 103) >> 10) & 0x000F000F;
    return (tens | ((pairs - tens * 10) << 8)) + 0x30303030;
}

void put_four_digits(char* out, std::uint32_t text) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(text >> (8 * i));
}

// The four digits of every mantissa 0000..9999, for the exponent and the
// fixed-point fields, where a table look-up is quicker than the arithmetic
// above.
struct four_digit_table {
    char digits[10000][4];
    four_digit_table() {
        for (std::uint32_t n = 0; n < 10000; ++n) put_four_digits(digits[n], four_digit_text(n));
    }
};
const four_digit_table four_digits;

// The 16 decimal digits of n < 10^16, most significant first, leading zeros
// included: two halves of eight digits, each two table entries.
void put_sixteen_digits(char* out, std::uint64_t n) {
    const auto high = static_cast<std::uint32_t>(n / 100000000), low = static_cast<std::uint32_t>(n % 100000000);
    std::memcpy(out, four_digits.digits[high / 10000], 4);
    std::memcpy(out + 4, four_digits.digits[high % 10000], 4);
    std::memcpy(out + 8, four_digits.digits[low / 10000], 4);
    std::memcpy(out + 12, four_digits.digits[low % 10000], 4);
}

// The number of decimal digits of n (1 for 0): the bit width times log10 2
// (1233 / 2^12) is the count or one less.
int digit_count(std::uint64_t n) {
    const int guess = (static_cast<int>(std::bit_width(n | 1)) * 1233) >> 12;
    return guess + (n >= integer_powers_of_ten[static_cast<std::size_t>(guess)] ? 1 : 0);
}

// Writes n / 10^decimals in fixed point: the sign, the digits before the
// point (a zero below 1), the point and `decimals` digits; the point also for
// no decimals when `point_always` is set. Returns the end. n < 10^16 and
// decimals < 16; all digits are written at once, so that the point is placed
// without a division by 10^decimals (a divisor known only at run time), and
// copied 16 bytes at a time: `p` has room for fixed_point_room bytes.
constexpr int fixed_point_room = 1 + 16 + 1 + 16;
char* put_fixed_point(char* p, bool negative, std::uint64_t n, int decimals, bool point_always) {
    if (negative) *p++ = '-';
    const int digits = std::max(digit_count(n), decimals + 1);
    const int whole_digits = digits - decimals;
    char text[32] = {};  // the digits, then room for the last copy's overreach
    put_sixteen_digits(text, n);
    const char* first = text + (16 - digits);
    std::memcpy(p, first, 16);
    p += whole_digits;
    if (decimals > 0 || point_always) *p++ = '.';
    std::memcpy(p, first + whole_digits, 16);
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
    char text[fixed_point_room];
    const char* end = put_fixed_point(text, std::signbit(value), n, decimals, false);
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
    if (n >= integer_powers_of_ten[significant_digits]) return false;  // rounded up into the next decade
    char text[fixed_point_room];
    // Fortran's F editing always writes the point: 999999999999999.
    const char* end = put_fixed_point(text, std::signbit(value), n, decimals, true);
    place(out, fixed_width, text, static_cast<int>(end - text));
    fill(out + fixed_width, 5, ' ');
    return true;
}

}  // namespace

void format_exponent(char* out, double value) {
    if (!fast_exponent(out, value)) format_exponent_exact(out, value);
}

namespace {

#if O3AVK_HAS_VECTOR_VERSIONS
// `width` fields at once (4), every lane on its own: the field's first eight
// bytes but for the digits and its last two as integers (the first byte
// lowest), and whether the lane took the fast path. The decimal exponent
// comes from comparisons with the decades 10^-3 to 10^3 (a lane outside 10^-4
// to 10^4 steps aside), the scaling and the tie test are those of
// fast_exponent. The mantissa rides in the tail's upper bits; its digits come
// from the four-digit table as each field is written (quicker than working
// them out in the lanes: a one-thread run of 500 000 records took 0.413 s
// against 0.436 s).
template <int width>
struct lane_types;
template <>
struct lane_types<4> {
    using doubles = double __attribute__((vector_size(32)));
    using words = std::uint64_t __attribute__((vector_size(32)));
    using signed_words = std::int64_t __attribute__((vector_size(32)));
};

template <int width>
[[gnu::always_inline]] inline void exponent_lanes(const double* values, std::uint64_t* heads, std::uint64_t* tails,
                                                  std::int64_t* fast) {
    using lane_doubles = typename lane_types<width>::doubles;
    using lane_words = typename lane_types<width>::words;
    using lane_signed = typename lane_types<width>::signed_words;
    lane_doubles v;
    std::memcpy(&v, values, sizeof v);
    const auto bits = (lane_words)v;  // the same bits
    const lane_words magnitude_bits = bits & 0x7fffffffffffffffULL;
    const auto magnitude = (lane_doubles)magnitude_bits;
    lane_signed taken = (magnitude >= 1e-4) & (magnitude < 1e4);  // all bits set where true
    lane_doubles scale = lane_doubles{} + 1e7;
    lane_signed decimal_exponent = lane_signed{} - 4;
    constexpr double decades[] = {1e-3, 1e-2, 1e-1, 1e0, 1e1, 1e2, 1e3};
    for (int k = 0; k < 7; ++k) {
        const lane_signed reached = magnitude >= decades[k];
        scale = reached ? exact_powers_of_ten[6 - k] : scale;
        decimal_exponent -= reached;
    }
    const lane_doubles scaled = magnitude * scale;
    // Rounded to an integer by adding 2^52 (scaled < 2^52), which leaves the
    // integer in the low bits; the tie test of round_scaled on the distance
    // to it, which is exact.
    const lane_doubles shifted = scaled + 0x1p52;
    const lane_doubles distance = scaled - (shifted - 0x1p52);
    const lane_words distance_bits = (lane_words)distance & 0x7fffffffffffffffULL;
    taken &= ~(0.5 - (lane_doubles)distance_bits < 1e-8);
    lane_signed mantissa = (lane_signed)((lane_words)shifted & 0xfffffffffffffULL);
    taken &= mantissa >= 1000;
    const lane_signed carry = mantissa == 10000;
    mantissa = carry ? 1000 : mantissa;
    const lane_signed exponent = decimal_exponent + 1 - carry;
    const lane_signed negative_exponent = exponent < 0;
    const lane_signed size = negative_exponent ? -exponent : exponent;  // one digit: -3 to 5
    const lane_words sign = (bits >> 63) != 0 ? lane_words{} + '-' : lane_words{} + '0';
    const lane_words exponent_sign = negative_exponent ? lane_words{} + '-' : lane_words{} + '+';
    const lane_words head = sign | ('.' << 8) | (std::uint64_t{'E'} << 48) | (exponent_sign << 56);
    const lane_signed tail = '0' | (('0' + size) << 8) | (mantissa << 16);
    std::memcpy(heads, &head, sizeof head);
    std::memcpy(tails, &tail, sizeof tail);
    std::memcpy(fast, &taken, sizeof taken);
}

// The fields `width` at a time (a record line's 60 in one go, more in
// turns), with the one-field path for the lanes that step aside.
template <int width>
[[gnu::always_inline]] inline void exponent_fields_in_lanes(char* out, std::size_t stride, const double* values,
                                                            int count) {
    constexpr int most = 64;
    static_assert(most % width == 0);
    alignas(64) std::uint64_t heads[most], tails[most];
    alignas(64) std::int64_t fast[most];
    for (int done = 0; done < count; done += most) {
        const int n = std::min(most, count - done);
        const double* v = values + done;
        int first = 0;
        for (; first + width <= n; first += width) exponent_lanes<width>(v + first, heads + first, tails + first, fast + first);
        if (first < n) {
            double rest[width] = {};
            std::copy(v + first, v + n, rest);
            exponent_lanes<width>(rest, heads + first, tails + first, fast + first);
        }
        char* line = out + static_cast<std::size_t>(done) * stride;
        for (int i = 0; i < n; ++i) {
            char* field = line + static_cast<std::size_t>(i) * stride;
            if (fast[i] == 0) {
                format_exponent(field, v[i]);
                continue;
            }
            std::uint32_t digits;
            std::memcpy(&digits, four_digits.digits[tails[i] >> 16], 4);
            const std::uint64_t head = heads[i] | std::uint64_t{digits} << 16;
            for (int b = 0; b < 8; ++b) field[b] = static_cast<char>(head >> (8 * b));
            field[8] = static_cast<char>(tails[i]);
            field[9] = static_cast<char>(tails[i] >> 8);
        }
    }
}

// AVX-512 processors take this version too: eight lanes made a one-thread
// run slower, and four lanes built for AVX-512 gained nothing over these
// (docs/speed.md).
O3AVK_AVX2_VERSION void exponent_fields(char* out, std::size_t stride, const double* values, int count) {
    exponent_fields_in_lanes<4>(out, stride, values, count);
}

O3AVK_DEFAULT_VERSION
#endif
void exponent_fields(char* out, std::size_t stride, const double* values, int count) {
    for (int i = 0; i < count; ++i) format_exponent(out + static_cast<std::size_t>(i) * stride, values[i]);
}

}  // namespace

// The versions are picked here, where all of them are seen.
void format_exponent_fields(char* out, std::size_t stride, const double* values, int count) {
    exponent_fields(out, stride, values, count);
}

void format_exponent_fields_exact(char* out, std::size_t stride, const double* values, int count) {
    for (int i = 0; i < count; ++i) format_exponent_exact(out + static_cast<std::size_t>(i) * stride, values[i]);
}

void format_fixed(char* out, int width, int decimals, double value) {
    if (!fast_fixed(out, width, decimals, value)) format_fixed_exact(out, width, decimals, value);
}

void format_progress_day(char* out, double value) {
    if (!fast_progress_day(out, value)) format_progress_day_exact(out, value);
}

std::optional<std::int32_t> truncated_year(double year) {
    if (!(year > -2147483649.0 && year < 2147483648.0)) return std::nullopt;
    return static_cast<std::int32_t>(year);  // the conversion truncates toward zero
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
