/*
 * Pins down which text tokens parse as real numbers or integers, and which outcome the rejected
 * ones get. Two tests walk a table of tokens, calling the parser with a fresh variable for each
 * and comparing the outcome first, then the value where parsing succeeds. Two more cover what a
 * table of plain equalities shows poorly: the sign of an underflowed zero, and rounding that hangs
 * on digits far beyond double precision.
 */
#include "io/number_parse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace o3avk {
namespace {

struct real_case {
    const char* token;
    parse_outcome outcome;
    double value;
};

// The exponent letter may be E, D or Q in either case, but digits must follow it, and the mantissa
// needs a digit on at least one side of the point. Range is treated unevenly: 1e-400 succeeds as
// 0, while 1e400 is out_of_range.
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
        // The 0.0 in the failing rows is only filler, so the variable's content after a failure is
        // not pinned down. Successful values must equal the literal exactly, with no tolerance.
        if (c.outcome == parse_outcome::ok) {
            EXPECT_EQ(value, c.value) << c.token;
        }
    }
}

TEST(ParseReal, UnderflowKeepsTheSign) {
    // Starts away from zero so that the zero below has to come from the parser.
    double value = 1.0;
    ASSERT_EQ(parse_real("-1d-999", value), parse_outcome::ok);
    EXPECT_EQ(value, 0.0);
    // Needed besides the equality, since -0.0 == 0.0 holds.
    EXPECT_TRUE(std::signbit(value));
}

TEST(ParseReal, IsCorrectlyRoundedForLongMantissas) {
    double value = 0.0;
    // Halfway between two doubles, decided by the 40th digit.
    ASSERT_EQ(parse_real("9007199254740993.0000000000000000000000001", value), parse_outcome::ok);
    // Doubles just above 2^53 lie 2 apart, and an exact tie at ...993 would go to the even ...992.
    // Dropping the final 1 would therefore give ...992.
    EXPECT_EQ(value, 9007199254740994.0);
    ASSERT_EQ(parse_real("0.1000000000000000055511151231257827021181583404541015625", value),
              parse_outcome::ok);
    EXPECT_EQ(value, 0.1);
}

// A token in real form, such as 1.0 or 1e0, is not_an_integer even when its value is whole; one
// that is no number at all is not_a_number.
TEST(ParseInteger, AcceptsDigitsOnly) {
    struct integer_case {
        const char* token;
        parse_outcome outcome;
        std::int32_t value;
    };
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

}  // namespace
}  // namespace o3avk
