// SPDX-License-Identifier: BSD-3-Clause
#include "numerics/interpolate_1d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace o3avk {
namespace {

// Checks one-dimensional interpolation together with the interval index it leaves in the caller's
// state, which counts from 1. The helper below runs one call and gathers what it wrote in this
// type; a result or coefficient still at -1 was not written. The last test keeps one state over
// two calls instead, because the index outlives a call.
struct outcome {
    double result = -1.0;
    double coefficient = -1.0;
    std::int32_t interval = 0;
};

// A fresh state for each call keeps the cases independent of their order.
outcome interpolate(std::int32_t mode, double x0, const double* x, const double* y, std::int32_t n) {
    interpolation_state state;
    outcome o;
    interpolate_1d(state, n, n, mode, x0, x, y, o.result, o.coefficient);
    o.interval = state.interval_index;
    return o;
}

TEST(Interpolate1d, LinearInsideAndBeyondTheSamples) {
    const double x[] = {0, 1};
    const double y[] = {3, 5};
    const struct {
        double x0, result;
    } cases[] = {{0.5, 4}, {-1, 1}, {3, 9}, {0, 3}, {1, 5}};
    for (const auto& c : cases) {
        const outcome o = interpolate(linear_mode, c.x0, x, y, 2);
        EXPECT_EQ(o.result, c.result) << c.x0;
        EXPECT_EQ(o.coefficient, 2.0);
    }
}

TEST(Interpolate1d, ChoosesTheIntervalToTheRightOfANode) {
    const double x[] = {1, 2, 3};
    const double y[] = {10, 20, 40};
    // A target on an inner node belongs to the interval that starts there, so 2 gives interval 2.
    // The last node has none to its right and keeps interval 2, as does 7 beyond it.
    const struct {
        double x0;
        std::int32_t interval;
    } cases[] = {{2, 2}, {3, 2}, {1, 1}, {1.5, 1}, {0, 1}, {7, 2}};
    for (const auto& c : cases) EXPECT_EQ(interpolate(linear_mode, c.x0, x, y, 3).interval, c.interval) << c.x0;
}

TEST(Interpolate1d, LastNodeIsReachedAlongTheLastInterval) {
    const double x[] = {0, 0.3, 0.7};
    const double y[] = {0.1, 0.2, 0.9};
    // Spelled out in the order of the computation, since the sum may differ from 0.9 in its last
    // bit.
    const double expected = (0.7 - 0.3) * ((0.9 - 0.2) / (0.7 - 0.3)) + 0.2;
    EXPECT_EQ(interpolate(linear_mode, 0.7, x, y, 3).result, expected);
    EXPECT_EQ(interpolate(linear_mode, 0.0, x, y, 3).result, 0.1);
}

TEST(Interpolate1d, OtherModesWriteNothingButSelectTheInterval) {
    const double x[] = {1, 2, 3};
    const double y[] = {1, 2, 3};
    const outcome o = interpolate(3, 2.5, x, y, 3);
    EXPECT_EQ(o.result, -1.0);
    EXPECT_EQ(o.coefficient, -1.0);
    EXPECT_EQ(o.interval, 2);
}

TEST(Interpolate1d, ATargetThatIsNotANumberKeepsTheSharedInterval) {
    const double long_x[] = {1, 2, 3, 4, 5};
    const double long_y[] = {1, 2, 3, 4, 5};
    const double x[] = {0, 1};
    const double y[] = {3, 5};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    interpolation_state state;
    double result = 0, coefficient = 0;
    // Leaves interval 4 in the state; the NaN target that follows compares false with every node
    // and so cannot replace it.
    interpolate_1d(state, 5, 5, linear_mode, 4.5, long_x, long_y, result, coefficient);
    EXPECT_EQ(state.interval_index, 4);
    // Interval 4 does not exist for two samples: no read past the arrays.
    interpolate_1d(state, 2, 2, linear_mode, nan, x, y, result, coefficient);
    EXPECT_EQ(state.interval_index, 4);
    EXPECT_TRUE(std::isnan(result));
    interpolation_state fresh;
    interpolate_1d(fresh, 2, 2, linear_mode, nan, x, y, result, coefficient);
    EXPECT_TRUE(std::isnan(result));
}

}  // namespace
}  // namespace o3avk
