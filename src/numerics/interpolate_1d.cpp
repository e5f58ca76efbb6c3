// SPDX-License-Identifier: BSD-3-Clause
#include "numerics/interpolate_1d.h"

#include <limits>

namespace o3avk {

namespace {

// Interval selection; indices are counted from 1 as K is.
void select_interval(interpolation_state& state, std::int32_t m, double x0, const double* x) {
    const double first = x[0];
    const double last = x[m - 1];
    // An x0 that is not a number fails all three range tests and leaves K from the previous call.
    if (first <= x0 && x0 <= last) {
        for (std::int32_t i = 1; i <= m - 1; ++i) {
            // Half-open intervals, so at most one i matches: for x = 10, 20, 30 and x0 = 20, K
            // becomes 2.
            if (x[i - 1] <= x0 && x0 < x[i]) state.interval_index = i;
        }
        // The last sample lies in no half-open interval; without this line K would stay stale.
        if (x0 == last) state.interval_index = m - 1;
    } else if (x0 > last) {
        state.interval_index = m - 1;
    } else if (x0 < first) {
        state.interval_index = 1;
    }
}

// The linear formula on the selected interval K: the slope first, as stored.
double linear_on_interval(std::int32_t k, double x0, const double* x, const double* y, double& slope) {
    // Outside the samples this extrapolates: x = 10, 20 with y = 1, 3 and x0 = 25 gives slope 0.2
    // and 15 * 0.2 + 1 = 4.
    slope = (y[k] - y[k - 1]) / (x[k] - x[k - 1]);
    return (x0 - x[k - 1]) * slope + y[k - 1];
}

}  // namespace

double interpolate_linear(interpolation_state& state, std::int32_t n_points, double x0, const double* x,
                          const double* y) {
    select_interval(state, n_points, x0, x);
    const std::int32_t k = state.interval_index;
    // Also catches a single sample, where K is 0 or K + 1 exceeds n_points.
    if (k < 1 || k + 1 > n_points) return std::numeric_limits<double>::quiet_NaN();
    double slope = 0.0;
    return linear_on_interval(k, x0, x, y, slope);
}

// `state` is taken by value, so asking does not move the caller's K.
std::int32_t selected_interval(interpolation_state state, std::int32_t n_points, double x0, const double* x) {
    select_interval(state, n_points, x0, x);
    return state.interval_index;
}

void interpolate_1d(interpolation_state& state, std::int32_t n_dim, std::int32_t n_points,
                    std::int32_t mode, double x0, const double* x, const double* y,
                    double& result, double& coefficient) {
    // Selection comes before the mode test, so other modes still update K for later calls.
    select_interval(state, n_points, x0, x);
    if (mode != linear_mode) return;

    const std::int32_t k = state.interval_index;
    if (k < 1 || k + 1 > n_points || k + 1 > n_dim) {
        result = std::numeric_limits<double>::quiet_NaN();
        coefficient = result;
        return;
    }
    result = linear_on_interval(k, x0, x, y, coefficient);
}

}  // namespace o3avk
