// SPDX-License-Identifier: BSD-3-Clause
#include "input/number_parse.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>
#include <cstring>

namespace o3avk {
namespace {

// Checks the conversion of one token of text into a double or a 32-bit integer. Tables of tokens
// fix the outcome, and the value where the outcome is ok. The fast path for short decimals is held
// to std::from_chars bit by bit, over chosen tokens and a repeatable pseudo-random set. The last
// test hands parse_plain_decimal a number inside a longer text and checks both the value and the
// pointer to where the number ended.
struct real_case {
    const char* token;
    parse_outcome outcome;
    double value;
};

// The exponent letter may be e, d or q in either case, and digits may be absent on one side of the
// point but not on both. Too small a number is ok and becomes zero, while too large a one is
// out_of_range. NaN, infinity and hexadecimal forms are refused as not_a_number.
TEST(ParseReal, AcceptsExactlyTheNumberForms) {
    const real_case cases[] = {
        {"440", parse_outcome::ok, 440.0},
        {"440.0", parse_outcome::ok, 440.0},
        {"4.4E2", parse_outcome::ok, 440.0},
        {"4.4e2", parse_outcome::ok, 440.0},
        {"4.4D2", parse_outcome::ok, 440.0},
        {"4.4d+2", parse_outcome::ok, 440.0},
        {"4.4Q2", parse_outcome::ok, 440.0},
        {"4.4q-2", parse_outcome::ok, 0.044},
        {"1.2d-3", parse_outcome::ok, 1.2e-3},
        {"-0.5", parse_outcome::ok, -0.5},
        {"+0.5", parse_outcome::ok, 0.5},
        {".5", parse_outcome::ok, 0.5},
        {"5.", parse_outcome::ok, 5.0},
        {"-.5E+1", parse_outcome::ok, -5.0},
        {"0.1", parse_outcome::ok, 0.1},
        {"1e-400", parse_outcome::ok, 0.0},  // underflow: the nearest double
        {"4.9e-324", parse_outcome::ok, 4.9406564584124654e-324},
        {"1.7976931348623157e308", parse_outcome::ok, 1.7976931348623157e308},
        {"1e400", parse_outcome::out_of_range, 0.0},
        {"-1e99999999999999999999", parse_outcome::out_of_range, 0.0},
        {"NaN", parse_outcome::not_a_number, 0.0},
        {"Inf", parse_outcome::not_a_number, 0.0},
        {"infinity", parse_outcome::not_a_number, 0.0},
        {"1+5", parse_outcome::not_a_number, 0.0},
        {"1e", parse_outcome::not_a_number, 0.0},
        {"1e+", parse_outcome::not_a_number, 0.0},
        {"E5", parse_outcome::not_a_number, 0.0},
        {".", parse_outcome::not_a_number, 0.0},
        {"-", parse_outcome::not_a_number, 0.0},
        {"0x10", parse_outcome::not_a_number, 0.0},
        {"1.2.3", parse_outcome::not_a_number, 0.0},
        {"abc", parse_outcome::not_a_number, 0.0},
        {"", parse_outcome::not_a_number, 0.0},
    };
    for (const real_case& c : cases) {
        double value = 0.0;
        EXPECT_EQ(parse_real(c.token, value), c.outcome) << c.token;
        // The 0.0 in the failing rows only fills the field: what a failed parse leaves in value is
        // not compared.
        if (c.outcome == parse_outcome::ok) {
            EXPECT_EQ(value, c.value) << c.token;
        }
    }
}

TEST(ParseReal, UnderflowKeepsTheSign) {
    // Starting from 1.0 shows that the zero was stored by the parse. As -0.0 == 0.0 holds, only
    // the signbit check below tells the two zeros apart.
    double value = 1.0;
    ASSERT_EQ(parse_real("-1d-999", value), parse_outcome::ok);
    EXPECT_EQ(value, 0.0);
    EXPECT_TRUE(std::signbit(value));
}

TEST(ParseReal, IsCorrectlyRoundedForLongMantissas) {
    double value = 0.0;
    // Halfway between two doubles, decided by the 40th digit.
    ASSERT_EQ(parse_real("9007199254740993.0000000000000000000000001", value), parse_outcome::ok);
    // 2^53 + 1 lies midway between 9007199254740992 and 9007199254740994. A plain tie would go to
    // the even mantissa, the lower one, so only a parse that takes the last digit into account
    // gives the upper.
    EXPECT_EQ(value, 9007199254740994.0);
    // These digits are the exact value of the double nearest to 0.1, so the parse has to return
    // that very double.
    ASSERT_EQ(parse_real("0.1000000000000000055511151231257827021181583404541015625", value),
              parse_outcome::ok);
    EXPECT_EQ(value, 0.1);
}

TEST(ParseInteger, AcceptsDigitsOnly) {
    struct integer_case {
        const char* token;
        parse_outcome outcome;
        std::int32_t value;
    };
    // A token that is a valid real but not written as an integer gives not_an_integer, even when
    // its value is whole as in 1.0. One that is no number at all gives not_a_number. The lowest
    // value is written as -2147483647 - 1 because 2147483648 itself does not fit an int.
    const integer_case cases[] = {
        {"1", parse_outcome::ok, 1},
        {"-7", parse_outcome::ok, -7},
        {"+3", parse_outcome::ok, 3},
        {"2147483647", parse_outcome::ok, 2147483647},
        {"-2147483648", parse_outcome::ok, -2147483647 - 1},
        {"2147483648", parse_outcome::out_of_range, 0},
        {"1.0", parse_outcome::not_an_integer, 0},
        {"1.", parse_outcome::not_an_integer, 0},
        {"1e0", parse_outcome::not_an_integer, 0},
        {"one", parse_outcome::not_a_number, 0},
        {"1-", parse_outcome::not_a_number, 0},
        {"+", parse_outcome::not_a_number, 0},
    };
    for (const integer_case& c : cases) {
        std::int32_t value = 0;
        EXPECT_EQ(parse_integer(c.token, value), c.outcome) << c.token;
        if (c.outcome == parse_outcome::ok) {
            EXPECT_EQ(value, c.value) << c.token;
        }
    }
}

// Decimals with up to 15 digits and a small power of ten take a fast path;
// its results must be the correctly rounded doubles that the general
// conversion gives, to the bit, on both sides of every bound.
TEST(ParseReal, FastPathGivesTheGeneralConversionsBits) {
    // Up to 15 digits make an integer that a double holds exactly, and so are the powers of ten up
    // to 1e22, while 1e23 is not. The list therefore has tokens with 15 and with 16 digits, and
    // exponents of 22 and 23.
    std::vector<std::string> tokens = {"0", "-0", "-0.0", "+0.", "999999999999999", "-99999999999999.9",
                                       "0.000000000000001", "9007199254740993", "123456789012345.6",
                                       "0.1", "0.3", "2.675", "310.4", "1.000000000000001", "00000000000000001",
                                       "1.23456E-01", "-9.87654e+22", "9.87654e+23", "1e22", "1e23", "1e-22",
                                       "123456789012345e7", "123456789012345e8", "1.5E-22", "0.5E-21",
                                       "8.06800E+18", "1e0022", "1e00022", "5d-3", "7Q+2", "0e-40", "-0.0E+5",
                                       "4.9406564584124654E-308", "1.7976931348623157E308"};
    // The fixed start value gives the same tokens on every run, so a failure can be repeated. It
    // must not be zero, since the shifts and exclusive ors would then yield zero for ever.
    std::uint64_t state = 0x9e3779b97f4a7c15u;
    const auto next = [&] { state ^= state << 13; state ^= state >> 7; state ^= state << 17; return state; };
    for (int i = 0; i < 200000; ++i) {
        const int digits = 1 + static_cast<int>(next() % 17);
        std::string t = next() % 2 ? "-" : "";
        // The point may fall before any digit or after the last. With 3 digits, 0 gives a form
        // like .407 and 1 gives 4.07, while 3 is never reached by the loop and leaves 407 without
        // a point.
        const int point = static_cast<int>(next() % (digits + 1));
        for (int d = 0; d < digits; ++d) {
            if (d == point) t += '.';
            t += static_cast<char>('0' + next() % 10);
        }
        tokens.push_back(t);
        // About half of the tokens are tried again with an exponent from -30 to 30. With at most
        // 17 digits these stay far inside the range of a double, so each must parse as ok.
        if (next() % 2) tokens.push_back(t + "E" + std::to_string(static_cast<int>(next() % 61) - 30));
    }
    for (const std::string& t : tokens) {
        double fast = 0.0;
        ASSERT_EQ(parse_real(t, fast), parse_outcome::ok) << t;
        // std::from_chars takes no leading plus and knows only e or E as the exponent letter, so
        // the text is adapted before it serves as the reference.
        std::string text = t.front() == '+' ? t.substr(1) : t;
        for (char& c : text) {
            if (c == 'd' || c == 'D' || c == 'q' || c == 'Q') c = 'e';
        }
        double exact = 0.0;
        std::from_chars(text.data(), text.data() + text.size(), exact);
        // Comparing the bytes also tells -0.0 from 0.0, which == would not.
        ASSERT_EQ(std::memcmp(&fast, &exact, sizeof fast), 0) << t;
    }
}

// The reader of a line looks ahead in words of eight bytes: what follows the
// number's end, digits included, never enters it, and a number that ends
// where something else begins stops there.
TEST(ParseReal, PlainDecimalsEndWhereTheyAreToldTo) {
    const char* tokens[] = {"7", "-0.5", "12345678", "123456789.25", "1.29937", "2.20973E-01", "0.0000E+00",
                            "123456789012345", "4.4D2", ".5", "5."};
    for (const char* token : tokens) {
        double expected = 0.0;
        ASSERT_TRUE(parse_real_fast(token, expected)) << token;
        const std::size_t length = std::strlen(token);
        for (const char* after : {"", "9", "98765432", "e5 1", ".7", " 1"}) {
            const std::string text = std::string(token) + after;
            const char* begin = text.data();
            double value = 0.0;
            // The second argument is the end of the number, the third the end of the text. With
            // 12345678 followed by 98765432, sixteen digits stand in a row, yet the value must be
            // 12345678 and the pointer returned begin + 8.
            EXPECT_EQ(parse_plain_decimal(begin, begin + length, begin + text.size(), value), begin + length)
                << token << after;
            EXPECT_EQ(std::bit_cast<std::uint64_t>(value), std::bit_cast<std::uint64_t>(expected)) << token << after;
        }
    }
    // Within the bounds, the number ends before what cannot continue it.
    double value = 0.0;
    const std::string line = "321.0x 1.5,2 1e5e";
    const char* p = line.data();
    const char* end = p + line.size();
    // Here the limit is the end of the whole line, so the number has to stop by itself: 321.0
    // takes offsets 0 to 4, and the x at offset 5 is returned. In 1e5e the second e is left over
    // in the same way.
    EXPECT_EQ(parse_plain_decimal(p, end, end, value), p + 5);
    EXPECT_EQ(value, 321.0);
    EXPECT_EQ(parse_plain_decimal(p + 7, end, end, value), p + 10);
    EXPECT_EQ(value, 1.5);
    EXPECT_EQ(parse_plain_decimal(p + 13, end, end, value), p + 16);
    EXPECT_EQ(value, 1e5);
    EXPECT_EQ(parse_plain_decimal(p + 5, end, end, value), nullptr);  // "x": no digits
}

}  // namespace
}  // namespace o3avk
