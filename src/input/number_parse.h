// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// Parsing of one free-format value token into a double or a 32-bit integer.
//
// Real grammar: [sign] digits [. [digits]] | [sign] . digits, optionally
// followed by an exponent letter E, D or Q (either case), an optional sign and
// digits. Integer grammar: [sign] digits. Nothing else is a number ("NaN",
// "Inf", "1+5", hexadecimal are rejected). A real is the correctly rounded
// double of its decimal text; an underflow gives the nearest double (a signed
// zero below the smallest subnormal), an overflow is an error.
#include <cstdint>
#include <string_view>

namespace o3avk {

enum class parse_outcome {
    ok,
    not_a_number,       // the token is no number of the grammar
    not_an_integer,     // a real of the grammar where an integer belongs
    out_of_range,       // beyond the double or the 32-bit integer range
};

parse_outcome parse_real(std::string_view token, double& value);
// parse_real's fast path alone: true with the same value for the common
// tokens (at most 15 digits, a power of ten within 10^22), false for every
// other token, which parse_real then takes the long way.
bool parse_real_fast(std::string_view token, double& value);
// The same fast path on the text from `begin`, up to `end` at most: the end
// of the number it takes there (what follows is not looked at), or nullptr.
// Bytes up to `readable_end` (at least `end`) may be read, not used.
const char* parse_plain_decimal(const char* begin, const char* end, const char* readable_end, double& value);
parse_outcome parse_integer(std::string_view token, std::int32_t& value);

}  // namespace o3avk
