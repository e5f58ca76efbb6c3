// SPDX-License-Identifier: BSD-3-Clause
#include "numerics/cubic_spline.h"

#include <gtest/gtest.h>

#include <array>

#include <o3avk/kernel_values.h>

namespace o3avk {
namespace {

// Checks the cubic spline's set-up, evaluation and interval search against values that can be
// worked out by hand. The set-up must run first, because it fills the second derivatives y2 that
// the evaluation reads along with the same x and y; this helper chains the two. Its buffers hold
// fifty entries, so n must not exceed 50. Tests that look at y2 itself call the set-up directly.
double evaluate(const double* x, const double* y, std::int32_t n, double t) {
    std::array<double, 50> work{}, y2{};
    spline_setup(x, y, n, work.data(), y2.data());
    double result = 0;
    spline_eval(x, y, y2.data(), n, t, result);
    return result;
}

// With y2 zero at both ends the cubic terms vanish and 1 + 2t remains, also outside the nodes: 5
// at t = 2 and -1 at t = -1.
TEST(CubicSpline, TwoNodesGiveTheStraightLine) {
    const double x[] = {0, 1};
    const double y[] = {1, 3};
    std::array<double, 2> work{}, y2{};
    spline_setup(x, y, 2, work.data(), y2.data());
    EXPECT_EQ(y2[0], 0.0);
    EXPECT_EQ(y2[1], 0.0);
    EXPECT_EQ(evaluate(x, y, 2, 2.0), 5.0);
    EXPECT_EQ(evaluate(x, y, 2, -1.0), -1.0);
}

TEST(CubicSpline, ClampedEndsThroughAPeak) {
    const double x[] = {0, 1, 2};
    const double y[] = {0, 1, 0};
    std::array<double, 3> work{}, y2{};
    spline_setup(x, y, 3, work.data(), y2.data());
    // The end slopes are those of the first and last intervals, 1 and -1. At 0.5 the chord gives
    // 0.5 and the cubic terms add 0.75 / 6 = 0.125, hence 0.625 below.
    EXPECT_DOUBLE_EQ(y2[0], 2.0);
    EXPECT_DOUBLE_EQ(y2[1], -4.0);
    EXPECT_DOUBLE_EQ(y2[2], 2.0);
    EXPECT_DOUBLE_EQ(evaluate(x, y, 3, 0.5), 0.625);
    EXPECT_DOUBLE_EQ(evaluate(x, y, 3, 1.5), 0.625);
    EXPECT_EQ(evaluate(x, y, 3, 1.0), 1.0);
    EXPECT_NEAR(evaluate(x, y, 3, -1.0), 1.0, 1e-12);
    EXPECT_NEAR(evaluate(x, y, 3, 3.0), 1.0, 1e-12);
}

TEST(CubicSpline, ReproducesAStraightLineOnTheDayGrid) {
    std::array<double, day_node_count> y{};
    for (int d = 0; d < day_node_count; ++d) y[d] = 0.5 + 0.25 * day_grid[d];
    for (double t : {15.0, 20.0, 100.5, 349.0, 400.0}) {
        EXPECT_NEAR(evaluate(day_grid.data(), y.data(), day_node_count, t), 0.5 + 0.25 * t, 1e-9) << t;
    }
}

// On a node one weight is 1 and the other 0, so the cubic terms cancel exactly and no tolerance is
// needed.
TEST(CubicSpline, ReturnsNodeValuesExactlyAtNodes) {
    const std::array<double, day_node_count> y{0.3, 0.9, 0.1, 0.7, 0.2, 0.8,
                                               0.4, 0.6, 0.5, 0.35, 0.45, 0.55};
    for (int d = 0; d < day_node_count; ++d) {
        EXPECT_EQ(evaluate(day_grid.data(), y.data(), day_node_count, day_grid[d]), y[d]) << d;
    }
}

TEST(CubicSpline, IntervalSearchTiesGoToTheLowerBracket) {
    EXPECT_EQ(spline_interval(day_grid.data(), day_node_count, 15.0), 0);
    EXPECT_EQ(spline_interval(day_grid.data(), day_node_count, 46.0), 1);
    // The last node has no interval after it and stays in interval 10, between nodes 10 and 11;
    // days outside the grid take the nearest end interval.
    EXPECT_EQ(spline_interval(day_grid.data(), day_node_count, 349.0), 10);
    EXPECT_EQ(spline_interval(day_grid.data(), day_node_count, 1.0), 0);
    EXPECT_EQ(spline_interval(day_grid.data(), day_node_count, 1000.0), 10);
}

TEST(CubicSpline, SteepEndSlopeMakesANaturalEnd) {
    EXPECT_EQ(end_slope_threshold, 9.899999922296324e31);
    const double x[] = {0, 1, 2};
    const double steep[] = {0, 1e33, 1e33};
    std::array<double, 3> work{}, y2{};
    spline_setup(x, steep, 3, work.data(), y2.data());
    // Natural lower end: y2(1) = y2(2) * 0 + 0.
    EXPECT_EQ(y2[0], 0.0 * y2[1]);
    const double at_threshold[] = {0, end_slope_threshold, 0};
    spline_setup(x, at_threshold, 3, work.data(), y2.data());
    EXPECT_NE(y2[0], 0.0);  // equal to the threshold is still clamped
}

}  // namespace
}  // namespace o3avk
