// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// Cubic spline through n nodes, clamped at each end to the slope of the end
// interval unless that slope exceeds end_slope_threshold (then natural).
#include <cstdint>

namespace o3avk {

// 9.9e31 held in single precision, compared in double precision.
inline constexpr double end_slope_threshold = static_cast<double>(9.9e31f);

// x, y: n values (x strictly increasing); work and y2: n values of storage.
// On return y2 holds the second derivatives at the nodes.
void spline_setup(const double* x, const double* y, std::int32_t n, double* work, double* y2);

// The spline at t, from the y2 of spline_setup for the same x and y. Outside
// the nodes the end cubic is continued.
void spline_eval(const double* x, const double* y, const double* y2, std::int32_t n, double t,
                 double& result);

// The bracketing interval of t by bisection: the lower node index (from 0).
std::int32_t spline_interval(const double* x, std::int32_t n, double t);

// The interval of t and the weights of its end nodes: a = (x[lo+1] − t) / h,
// b = (t − x[lo]) / h, a3 = a·a·a − a, b3 = b·b·b − b, h2 = h·h.
struct spline_weights {
    std::int32_t lo = 0;
    double a = 0, b = 0, a3 = 0, b3 = 0, h2 = 0;
};
spline_weights spline_weights_at(const double* x, std::int32_t n, double t);

// The evaluation with the weights already known; every spline_eval ends
// here, so that callers holding the weights give identical values.
inline double spline_combine(double a, double b, double a3, double b3, double h2, double y_low,
                             double y_high, double y2_low, double y2_high) {
    return (a * y_low + b * y_high) + (a3 * y2_low + b3 * y2_high) * h2 / 6.0;
}

}  // namespace o3avk
