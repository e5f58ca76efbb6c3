// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// Fixed-width fields of the output file and the console, each written right-
// aligned into exactly its width. Rounding is to nearest on the exact binary
// value, ties to even; a set sign bit is always shown.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace o3avk {

inline constexpr int exponent_field_width = 10;  // 0.dddd E+xx
inline constexpr int progress_day_width = 25;    // G25.15E3

// An integer; w asterisks when it needs more than w columns.
void format_integer(char* out, int width, std::int64_t value);

// A real with d decimals (a zero before the point below 1); w asterisks when
// it needs more than w columns.
void format_fixed(char* out, int width, int decimals, double value);

// A real as 0.dddd with an exponent: 0.1500E+01, -.2500E+00, 0.0000E+00, and
// 0.1000-120 for three exponent digits. Never overflows; non-finite values are
// "  Infinity", " -Infinity" and "       NaN".
void format_exponent(char* out, double value);
// `count` such fields, values[k] at out + k * stride (a record line's kernel).
void format_exponent_fields(char* out, std::size_t stride, const double* values, int count);

// The day number of a progress line, as Fortran's G25.15E3 writes it: fixed
// point with 15 significant digits and 5 trailing blanks from 0.1 up to 1e15,
// otherwise 0.ddd...E+eee.
void format_progress_day(char* out, double value);

// The year truncated toward zero, or nothing when that does not fit a 32-bit
// integer (it is then shown as asterisks).
std::optional<std::int32_t> truncated_year(double year);

// The same fields by the exact conversion alone, without the fast paths;
// every result of the functions above equals these.
void format_fixed_exact(char* out, int width, int decimals, double value);
void format_exponent_exact(char* out, double value);
void format_exponent_fields_exact(char* out, std::size_t stride, const double* values, int count);
void format_progress_day_exact(char* out, double value);

// A real with d decimals in exactly as many columns as it needs.
std::string fixed_text(int decimals, double value);

// Convenience forms for tests and tools.
std::string integer_field(int width, std::int64_t value);
std::string fixed_field(int width, int decimals, double value);
std::string exponent_field(double value);
std::string progress_day_field(double value);

}  // namespace o3avk
