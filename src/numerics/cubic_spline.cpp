// SPDX-License-Identifier: BSD-3-Clause
#include "numerics/cubic_spline.h"

namespace o3avk {

// Fits a cubic spline by solving a tridiagonal system for the second derivatives at the nodes,
// then evaluates it from the two nodes around a target. spline_setup must run first, and its y2
// goes to spline_eval with the same x, y and n. Evaluation finds the interval, forms the weights
// and combines them with y and y2. Nothing is kept between calls, and n must be at least 2.
void spline_setup(const double* x, const double* y, std::int32_t n, double* work, double* y2) {
    // Indices from 0 here: element i is node i + 1.
    const double s1 = (y[1] - y[0]) / (x[1] - x[0]);
    const double sn = (y[n - 1] - y[n - 2]) / (x[n - 1] - x[n - 2]);
    if (s1 > end_slope_threshold) {
        y2[0] = 0.0;
        work[0] = 0.0;
    } else {
        // The clamped end. s1 is this same quotient, so for finite values work[0] comes out as 0
        // and the condition acts through the -0.5.
        y2[0] = -0.5;
        work[0] = (3.0 / (x[1] - x[0])) * ((y[1] - y[0]) / (x[1] - x[0]) - s1);
    }
    // Forward elimination: until the back substitution, y2 holds the factor linking node i to node
    // i + 1 and work the reduced right-hand side. With equal spacing and a clamped start, i = 1
    // gives sig = 0.5, p = 1.75 and y2[1] = -0.5 / 1.75, about -0.286.
    for (std::int32_t i = 1; i <= n - 2; ++i) {
        const double sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
        const double p = sig * y2[i - 1] + 2.0;
        y2[i] = (sig - 1.0) / p;
        const double d1 = (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
        const double d2 = (y[i + 1] - y[i]) / (x[i + 1] - x[i]);
        work[i] = ((6.0 * (d2 - d1)) / (x[i + 1] - x[i - 1]) - sig * work[i - 1]) / p;
    }
    double qn = 0.0;
    double un = 0.0;
    if (!(sn > end_slope_threshold)) {
        qn = 0.5;
        un = (3.0 / (x[n - 1] - x[n - 2])) * (sn - (y[n - 1] - y[n - 2]) / (x[n - 1] - x[n - 2]));
    }
    y2[n - 1] = (un - qn * work[n - 2]) / (qn * y2[n - 2] + 1.0);
    // Runs downwards because each node needs the final y2 of the node above it.
    for (std::int32_t k = n - 2; k >= 0; --k) y2[k] = y2[k] * y2[k + 1] + work[k];
}

std::int32_t spline_interval(const double* x, std::int32_t n, double t) {
    std::int32_t klo = 1;
    std::int32_t khi = n;
    while (khi - klo > 1) {
        const std::int32_t k = (khi + klo) / 2;
        // A target equal to a node goes to the interval on its right: for x = 0, 1, 2, 3 and t = 1
        // the result is 1. Targets at or beyond the last node give n - 2, so lo + 1 stays a valid
        // index.
        if (x[k - 1] > t) {
            khi = k;
        } else {
            klo = k;
        }
    }
    return klo - 1;
}

spline_weights spline_weights_at(const double* x, std::int32_t n, double t) {
    spline_weights w;
    w.lo = spline_interval(x, n, t);
    const std::int32_t hi = w.lo + 1;
    const double h = x[hi] - x[w.lo];
    w.a = (x[hi] - t) / h;
    w.b = (t - x[w.lo]) / h;
    // a3 and b3 are 0 at both nodes, so the curve passes through the y values whatever y2 holds.
    w.a3 = w.a * w.a * w.a - w.a;
    w.b3 = w.b * w.b * w.b - w.b;
    w.h2 = h * h;
    return w;
}

void spline_eval(const double* x, const double* y, const double* y2, std::int32_t n, double t,
                 double& result) {
    const spline_weights w = spline_weights_at(x, n, t);
    const std::int32_t hi = w.lo + 1;
    result = spline_combine(w.a, w.b, w.a3, w.b3, w.h2, y[w.lo], y[hi], y2[w.lo], y2[hi]);
}

}  // namespace o3avk
