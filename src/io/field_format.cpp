#include "io/field_format.h"

#include <charconv>
#include <cmath>
#include <cstring>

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

void format_fixed(char* out, int width, int decimals, double value) {
    if (!std::isfinite(value)) {
        place_non_finite(out, width, value);
        return;
    }
    char text[scratch_size];
    const auto result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    place(out, width, text, static_cast<int>(result.ptr - text));
}

void format_exponent(char* out, double value) {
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

void format_progress_day(char* out, double value) {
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
