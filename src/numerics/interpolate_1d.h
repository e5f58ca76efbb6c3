// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// One-dimensional linear interpolation at one target, in the interval that
// brackets the target (the end interval outside the samples).
#include <cstdint>

namespace o3avk {

inline constexpr std::int32_t linear_mode = 2;

// The routine's only state: the lower index K (counted from 1) of the interval
// the latest call selected, 0 before the first call. One object is owned by the
// run and passed to every caller, so that all callers share the one value.
struct interpolation_state {
    std::int32_t interval_index = 0;
};

// x and y hold n_dim values (x[0] is the first abscissa); the first n_points,
// with x strictly ascending, are used. Modes other than linear_mode compute
// nothing and leave result and coefficient (the slope) unchanged. Every call
// selects the interval with a full scan. A stale interval that does not fit these arrays
// (a target that is not a number after a call on longer arrays) gives NaN.
void interpolate_1d(interpolation_state& state, std::int32_t n_dim, std::int32_t n_points,
                    std::int32_t mode, double x0, const double* x, const double* y,
                    double& result, double& coefficient);

// The linear mode on n_points samples, which is what every computation uses:
// the same interval selection (and state) and the same operations, so the
// same bits as interpolate_1d's result, without the slope it also returns.
double interpolate_linear(interpolation_state& state, std::int32_t n_points, double x0, const double* x,
                          const double* y);

// The interval K that interpolate_linear would select for x0 after a call
// that left `state`: only y[K - 1] and y[K] enter its result.
std::int32_t selected_interval(interpolation_state state, std::int32_t n_points, double x0, const double* x);

}  // namespace o3avk
