// SPDX-License-Identifier: BSD-3-Clause
#include "output/field_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace o3avk {
namespace {

// EXPECT_EQ compares the written texts, not the doubles, so infinity and NaN can stand in the same
// tables as ordinary values.
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The field is ten characters wide in each case. A minus sign takes the place of the leading zero,
// and a three-digit exponent takes the place of the letter E. 1e-121 is 0.1 times ten to the -120,
// hence "0.1000-120".
TEST(ExponentField, WritesFourDigitMantissas) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {1.0, "0.1000E+01"},
        {0.5, "0.5000E+00"},
        {1.5, "0.1500E+01"},
        {0.0123456, "0.1235E-01"},
        {-0.25, "-.2500E+00"},
        {-0.01, "-.1000E-01"},
        {0.0, "0.0000E+00"},
        {-0.0, "-.0000E+00"},
        {0.15625, "0.1562E+00"},   // tie to even
        {1.0625, "0.1062E+01"},    // tie to even
        {0.99996, "0.1000E+01"},   // rounds up into the next decade
        {999.0, "0.9990E+03"},
        {1e-121, "0.1000-120"},    // three exponent digits drop the letter
        {1e99, "0.1000+100"},
        {9.999e98, "0.9999E+99"},
        {1e-100, "0.1000E-99"},
        {-1.7976931348623157e308, "-.1798+309"},
        {4.9406564584124654e-324, "0.4941-323"},
        {inf, "  Infinity"},
        {-inf, " -Infinity"},
        {nan, "       NaN"},
    };
    for (const auto& c : cases) EXPECT_EQ(exponent_field(c.value), c.text) << c.value;
}

// Whether a value fits is decided after rounding: 9999.995 becomes 10000.00, eight characters for
// a width of seven, so asterisks fill the field. A negative value that rounds to zero keeps its
// sign.
TEST(FixedField, RoundsAlignsAndOverflows) {
    const struct {
        int width, decimals;
        double value;
        const char* text;
    } cases[] = {
        {7, 2, 3.0, "   3.00"},
        {7, 2, 300.0, " 300.00"},
        {7, 2, 0.5, "   0.50"},
        {7, 2, -0.5, "  -0.50"},
        {7, 2, 0.125, "   0.12"},   // tie to even
        {7, 2, 0.375, "   0.38"},
        {7, 2, -0.0, "  -0.00"},
        {7, 2, -0.001, "  -0.00"},
        {7, 2, 9999.99, "9999.99"},
        {7, 2, 9999.995, "*******"},
        {7, 2, -999.99, "-999.99"},
        {7, 2, -999.995, "*******"},
        {6, 2, -45.5, "-45.50"},
        {6, 2, 179.9, "179.90"},
        {6, 2, 440.0, "440.00"},
        {6, 2, -99.99, "-99.99"},
        {6, 2, -99.995, "******"},
        {6, 2, 999.995, "******"},
        {6, 2, 1e300, "******"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fixed_field(c.width, c.decimals, c.value), c.text) << c.value;
    }
}

// The sign counts towards the width: -99999 fills six characters exactly, while -100000 needs
// seven and overflows.
TEST(IntegerField, AlignsAndOverflows) {
    EXPECT_EQ(integer_field(6, 2011), "  2011");
    EXPECT_EQ(integer_field(6, -99999), "-99999");
    EXPECT_EQ(integer_field(6, -100000), "******");
    EXPECT_EQ(integer_field(6, 999999), "999999");
    EXPECT_EQ(integer_field(6, 1000000), "******");
    EXPECT_EQ(integer_field(12, 2012), "        2012");
}

// Fifteen significant digits in 25 characters. From 0.1 up to below 1e15, and for zero, the number
// is written plainly with five blanks where the exponent would stand; 0.05 and 1e15 lie outside
// and take a three-digit exponent.
TEST(ProgressDayField, FollowsGEditing) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {15.5, "    15.5000000000000     "},
        {0.0, "    0.00000000000000     "},
        {-3.0, "   -3.00000000000000     "},
        {0.05, "   0.500000000000000E-001"},
        {1e15, "   0.100000000000000E+016"},
        {365.5, "    365.500000000000     "},
        {9.999999999999995, "    9.99999999999999     "},
        {0.1, "   0.100000000000000     "},
        {-0.05, "  -0.500000000000000E-001"},
        {999999999999999.0, "    999999999999999.     "},
        {1e-300, "   0.100000000000000E-299"},
    };
    for (const auto& c : cases) EXPECT_EQ(progress_day_field(c.value), c.text) << c.value;
}

// Truncation towards zero comes before the range check, so 2147483647.9 still fits while
// 2147483648.0 gives nothing.
TEST(TruncatedYear, FitsA32BitIntegerOrNothing) {
    EXPECT_EQ(truncated_year(2011.7), 2011);
    EXPECT_EQ(truncated_year(-3.9), -3);
    EXPECT_EQ(truncated_year(2147483647.9), 2147483647);
    // Written as a subtraction because 2147483648 does not fit an int, and the minus sign is not
    // part of the literal.
    EXPECT_EQ(truncated_year(-2147483648.9), -2147483647 - 1);
    EXPECT_FALSE(truncated_year(2147483648.0));
    EXPECT_FALSE(truncated_year(-2147483649.0));
    EXPECT_FALSE(truncated_year(1e300));
}

}  // namespace
}  // namespace o3avk

namespace o3avk {
namespace {

// The fast paths must agree with the exact conversion everywhere, ties and
// decade boundaries included.
TEST(FieldFormat, FastPathsAgreeWithTheExactConversion) {
    // A fixed seed, so that a failure comes back on the next run.
    std::mt19937_64 random(2024);
    std::uniform_real_distribution<double> exponent(-25.0, 20.0), unit(-1.0, 1.0);
    std::vector<double> values = {0.15625, 1.0625, 0.99995, 0.999949999, 9999.5, 999.95, 0.1, 1e-18,
                                  1e4, 0.125, 0.375, 2.675, 1.005, 99.995, 0.05, 365.5, 9.999999999999995,
                                  0.09999999999999999, 999999999999999.4, 123456789012345.6};
    // Both sides of every decade boundary, where the decimal exponent changes.
    for (int k = -19; k <= 5; ++k) {
        const double decade = std::pow(10.0, k);
        // The second value is where four-digit rounding carries into the next decade, the third
        // stays just below. For k = 1 they are 9.9995, which goes to 0.1000E+02, and 9.99949999,
        // which stays 0.9999E+01.
        for (double v : {decade, 9.9995 * decade / 10, 9.99949999 * decade / 10}) {
            double below = v, above = v;
            // Three neighbouring doubles on each side, in both signs, since a fast path is
            // likeliest to go wrong in the last bits beside a boundary.
            for (int step = 0; step < 3; ++step) {
                below = std::nextafter(below, 0.0);
                above = std::nextafter(above, 1e300);
                values.insert(values.end(), {v, below, above, -v, -below, -above});
            }
        }
    }
    for (int i = 0; i < 200000; ++i) {
        values.push_back(unit(random) * std::pow(10.0, exponent(random)));
        // Exact ties at four digits and at two decimals.
        values.push_back((1000 + static_cast<int>(random() % 9000) + 0.5) / 64.0 * (random() % 2 ? 1 : -1));
        // Multiples of an eighth are exact in binary, so those ending in .125, .375, .625 or .875
        // are true ties at two decimals. The range reaches past what a width of seven can hold, so
        // overflow is compared too.
        values.push_back(static_cast<double>(random() % 2000000) / 8.0 - 125000.0);
    }
    // Every four-digit mantissa in every decade the record lines meet, with
    // its neighbours and the values halfway to the next mantissa.
    for (int e = -6; e <= 4; ++e) {
        // m is the printed mantissa and e the printed exponent: m = 1234 with e = 2 is 12.34, or
        // 0.1234E+02.
        for (int m = 1000; m <= 9999; ++m) {
            for (double v : {m * std::pow(10.0, e - 4), (m + 0.5) * std::pow(10.0, e - 4)}) {
                values.insert(values.end(), {v, std::nextafter(v, 0.0), std::nextafter(v, 1e300), -v});
            }
        }
    }
    values.insert(values.end(), {0.0, -0.0, inf, -inf, nan, 1e-300, 4.9406564584124654e-324, 1e300});
    // The fields of a record line, in lines of 61 (a last one shorter).
    constexpr std::size_t stride = 11;
    for (std::size_t first = 0; first < values.size(); first += 61) {
        const int count = static_cast<int>(std::min<std::size_t>(61, values.size() - first));
        // Both lines start as blanks and are compared whole, so a character written outside a
        // ten-character field shows up as well.
        std::string fields(stride * static_cast<std::size_t>(count), ' '), exact_fields = fields;
        format_exponent_fields(fields.data(), stride, values.data() + first, count);
        format_exponent_fields_exact(exact_fields.data(), stride, values.data() + first, count);
        ASSERT_EQ(fields, exact_fields) << "from value " << first;
    }
    // The single-value functions again, one value at a time. The lengths are given explicitly, so
    // the comparison needs no terminating zero in the buffers.
    for (double v : values) {
        char fast[32], exact[32];
        format_exponent(fast, v);
        format_exponent_exact(exact, v);
        ASSERT_EQ(std::string(fast, 10), std::string(exact, 10)) << v;
        format_fixed(fast, 7, 2, v);
        format_fixed_exact(exact, 7, 2, v);
        ASSERT_EQ(std::string(fast, 7), std::string(exact, 7)) << v;
        format_progress_day(fast, v);
        format_progress_day_exact(exact, v);
        ASSERT_EQ(std::string(fast, 25), std::string(exact, 25)) << v;
        // Four decimals in seven characters leave room only up to 99.9999, or down to -9.9999, so
        // this format overflows much earlier than the one with two decimals.
        format_fixed(fast, 7, 4, v);
        format_fixed_exact(exact, 7, 4, v);
        ASSERT_EQ(std::string(fast, 7), std::string(exact, 7)) << v;
    }
}

}  // namespace
}  // namespace o3avk
