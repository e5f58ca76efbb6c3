// SPDX-License-Identifier: BSD-3-Clause
#include "output/output_reader.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

namespace o3avk::output {
namespace {

// The reader's fast path for 0.ddddE+xx fields must give the exact
// conversion's bits: for every mantissa and sign, at every exponent it takes
// and at those beyond, which it must leave to the general path.
TEST(OutputReader, TheExponentFieldFastPathGivesTheExactConversionsBits) {
    long taken = 0;
    for (int exponent = -40; exponent <= 40; ++exponent) {
        for (int mantissa = 0; mantissa <= 9999; ++mantissa) {
            for (const bool negative : {false, true}) {
                char field[16];
                std::snprintf(field, sizeof field, "%s.%04dE%c%02d", negative ? "-" : "0", mantissa,
                              exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);
                double exact = 0.0;
                std::from_chars(field, field + std::strlen(field), exact);
                double fast = 0.0;
                if (!common_exponent_field(field, fast)) {
                    ASSERT_TRUE(exponent - 4 < -22 || exponent - 4 > 22) << field;
                    continue;
                }
                ++taken;
                ASSERT_EQ(std::memcmp(&fast, &exact, sizeof fast), 0) << field;
            }
        }
    }
    EXPECT_EQ(taken, 45 * 10000 * 2);  // exponents -18 to 26
    double value = 0.0;
    for (const char* other : {"0.1234E+0", " 0.1234E+00", "0.1234+100", "1.2340E+00", "-0.123E+00", "0.12a4E+00"}) {
        EXPECT_FALSE(common_exponent_field(other, value)) << other;
    }
}

}  // namespace
}  // namespace o3avk::output
