// The per-record kernel with everything that depends only on the run worked
// out once, giving the bits of compute_record_kernel:
//
// - The seasonal second derivatives depend only on site_kernel.
// - Of the 20 seasonal values of a (wavelength node, level) the column step
//   uses only the two retained ozone nodes that bracket the record's column,
//   for both albedo nodes. Which nodes are retained depends on the albedo-
//   interpolated values (997 or more is dropped); a bound on every day spline
//   between days 15 and 349, worked out once, proves for most records that the
//   retained nodes are exactly those not filled in both albedo nodes. Only the
//   values that are used are computed, each with the operations and the order
//   of the straightforward computation. Where the bound cannot decide, all 20
//   values are computed.
// - The wavelength spline's tridiagonal factors and its evaluation weights
//   depend only on the grid and the run's wavelength.
//
// The interval of interpolate_1d is chosen with the targets alone. That gives
// the values of the run's shared state: a target that is a number selects its
// interval by itself, and a target that is not a number gives a result that is
// not a number in whichever interval.
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "kernel/record_kernel.h"
#include "kernel/vector_clones.h"
#include "numerics/cubic_spline.h"
#include "numerics/interpolate_1d.h"

namespace o3avk {

namespace {

constexpr int column_pair_count = record_kernel_scratch::column_pair_count;
// |a³ − a| for a in [0, 1] is at most 2 / (3√3) = 0.3849...
constexpr double spline_bump = 0.3850;
// Relative room for rounding in the bounds; the values compared are within a
// few units in the last place of their exact counterparts.
constexpr double bound_margin = 1e-9;


constexpr int day_interval_count = day_node_count - 1;

// The largest magnitude the spline through y with second derivatives y2 can
// reach on day interval k, with room for rounding; infinite when a value is
// not finite.
double interval_bound(const double* y, const double* y2, int k) {
    const double h = day_grid[k + 1] - day_grid[k];
    const double linear = std::max(std::abs(y[k]), std::abs(y[k + 1]));
    const double cubic = spline_bump * (std::abs(y2[k]) + std::abs(y2[k + 1])) * (h * h) / 6.0;
    const double reach = linear + cubic;
    if (!std::isfinite(reach)) return std::numeric_limits<double>::infinity();
    return reach * (1.0 + bound_margin);
}

bool constant_fill(const double* y, double value) {
    for (int d = 0; d < day_node_count; ++d) {
        if (y[d] != value) return false;
    }
    return true;
}

// The two ozone nodes (indices into ozone_grid) of the interval that
// interpolate_1d selects for `column` among the retained nodes in `mask`.
struct node_pair {
    int low = 0, high = 0;
};

node_pair bracketing_nodes(unsigned mask, double column) {
    int nodes[ozone_node_count];
    int n = 0;
    for (int o = 0; o < ozone_node_count; ++o) {
        if (mask & (1u << o)) nodes[n++] = o;
    }
    const double first = ozone_grid[nodes[0]];
    const double last = ozone_grid[nodes[n - 1]];
    int k = 0;  // the lower node's position among the retained ones
    if (first <= column && column <= last) {
        for (int i = 0; i + 1 < n; ++i) {
            if (ozone_grid[nodes[i]] <= column && column < ozone_grid[nodes[i + 1]]) k = i;
        }
        if (column == last) k = n - 2;
    } else if (column > last) {
        k = n - 2;
    }
    // Otherwise below the first node, or not a number: the first interval,
    // whose result is then not a number either.
    return {nodes[k], nodes[k + 1]};
}

}  // namespace

struct record_kernel_engine::storage {
    kernel_table second_derivatives;  // of the day splines, stored like site_kernel

    // Per (wavelength node, level): the retained nodes when the bounds decide
    // (those not filled in both albedo nodes), and per day interval the
    // largest |albedo| for which the bounds decide (negative: never).
    std::array<unsigned, column_pair_count> static_mask{};
    std::array<std::array<double, column_pair_count>, day_interval_count> albedo_limit{};
    // Per wavelength node: whether all levels share one static mask, and per
    // day interval the smallest of their albedo limits.
    std::array<bool, wavelength_node_count> uniform{};
    std::array<unsigned, wavelength_node_count> uniform_mask{};
    std::array<std::array<double, wavelength_node_count>, day_interval_count> uniform_limit{};

    // The wavelength spline with clamped ends: factors of the forward sweep,
    // and the evaluation weights at the run's wavelength.
    std::array<double, wavelength_node_count> sweep_y2{};  // y2(i) before back substitution
    std::array<double, wavelength_node_count> sweep_p{};
    std::array<double, wavelength_node_count> sweep_sig{};
    double last_denominator = 0.0;
    spline_weights wavelength_weights;

    // For callers that keep no scratch of their own.
    record_kernel_scratch scratch;
};

// Day-spline second derivatives of every (albedo, wavelength, ozone, level),
// their bounds per day interval, and which series are one constant fill.
struct record_kernel_engine::day_spline_facts {
    std::vector<double> bounds;  // [interval][albedo][wave][ozone][level]
    std::vector<bool> filled;    // [albedo][wave][ozone][level]
};

record_kernel_engine::day_spline_facts record_kernel_engine::set_up_day_splines(
    const site_kernel& kernel, kernel_table& second_derivatives) {
    day_spline_facts facts;
    facts.bounds.resize(static_cast<std::size_t>(day_interval_count) * values_per_day_node);
    facts.filled.resize(values_per_day_node);
    std::array<double, day_node_count> values{}, y2{}, work{};
    for (int i = 0; i < values_per_day_node; ++i) {
        for (int d = 0; d < day_node_count; ++d) values[d] = kernel.values[d * values_per_day_node + i];
        spline_setup(day_grid.data(), values.data(), day_node_count, work.data(), y2.data());
        for (int d = 0; d < day_node_count; ++d) second_derivatives.values[d * values_per_day_node + i] = y2[d];
        for (int k = 0; k < day_interval_count; ++k) {
            facts.bounds[k * values_per_day_node + i] = interval_bound(values.data(), y2.data(), k);
        }
        facts.filled[i] = std::isfinite(values[0]) && values[0] >= certain_fill_limit &&
                          constant_fill(values.data(), values[0]);
    }
    return facts;
}

// Per (wavelength node, level): the nodes retained when the bounds decide,
// and per day interval the largest |albedo| for which they do.
void record_kernel_engine::derive_static_retention(const day_spline_facts& facts) {
    storage& s = *storage_;
    const double limit = missing_value_limit * (1.0 - bound_margin);
    const double unlimited = std::numeric_limits<double>::infinity();
    for (int w = 0; w < wavelength_node_count; ++w) {
        s.uniform[w] = true;
        for (int l = 0; l < level_count; ++l) {
            unsigned mask = 0;
            std::array<double, day_interval_count> albedo_limit;
            albedo_limit.fill(unlimited);
            for (int o = 0; o < ozone_node_count; ++o) {
                const int i = (w * ozone_node_count + o) * level_count + l;
                const int j = i + values_per_albedo_node;
                // The same fill in both albedo nodes gives the same day value
                // for both, so the albedo step keeps it for any finite albedo.
                if (facts.filled[i] && facts.filled[j] && kernel_.values[i] == kernel_.values[j]) continue;
                mask |= 1u << o;
                for (int k = 0; k < day_interval_count; ++k) {
                    // |albedo value| <= |albedo| (b0 + b1) + b0 < limit.
                    const double b0 = facts.bounds[k * values_per_day_node + i];
                    const double sum = b0 + facts.bounds[k * values_per_day_node + j];
                    const double node_limit = !(b0 < limit) ? -1.0
                                              : sum > 0     ? (limit - b0) / sum * (1.0 - bound_margin)
                                                            : unlimited;
                    albedo_limit[k] = std::min(albedo_limit[k], node_limit);
                }
            }
            const int pair = w * level_count + l;
            s.static_mask[pair] = mask;
            if (l == 0) s.uniform_mask[w] = mask;
            s.uniform[w] = s.uniform[w] && mask == s.uniform_mask[w];
            for (int k = 0; k < day_interval_count; ++k) {
                s.albedo_limit[k][pair] = albedo_limit[k];
                s.uniform_limit[k][w] = l == 0 ? albedo_limit[k] : std::min(s.uniform_limit[k][w], albedo_limit[k]);
            }
        }
    }
}

record_kernel_engine::record_kernel_engine(const run_parameters& parameters,
                                           const site_kernel& kernel,
                                           const monthly_albedo& albedo)
    : storage_(std::make_unique<storage>()),
      parameters_(parameters),
      kernel_(kernel),
      albedo_(albedo) {
    storage& s = *storage_;
    derive_static_retention(set_up_day_splines(kernel, s.second_derivatives));

    // Forward-sweep factors of a 5-node spline with both ends clamped: they
    // depend on the grid alone.
    const auto& x = wavelength_grid;
    s.sweep_y2[0] = -0.5;
    for (int i = 1; i + 1 < wavelength_node_count; ++i) {
        s.sweep_sig[i] = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
        s.sweep_p[i] = s.sweep_sig[i] * s.sweep_y2[i - 1] + 2.0;
        s.sweep_y2[i] = (s.sweep_sig[i] - 1.0) / s.sweep_p[i];
    }
    s.last_denominator = 0.5 * s.sweep_y2[wavelength_node_count - 2] + 1.0;
    s.wavelength_weights = spline_weights_at(wavelength_grid.data(), wavelength_node_count, parameters.wavelength);
}

record_kernel_engine::~record_kernel_engine() = default;

namespace {

// Everything of one record that the column values need.
struct record_context {
    const double* y_lo;   // site_kernel at the day interval's nodes
    const double* y_hi;
    const double* d_lo;   // their second derivatives
    const double* d_hi;
    spline_weights day;
    double albedo;
    double column;
};

inline double seasonal_value(const record_context& r, std::size_t offset) {
    return spline_combine(r.day.a, r.day.b, r.day.a3, r.day.b3, r.day.h2, r.y_lo[offset],
                          r.y_hi[offset], r.d_lo[offset], r.d_hi[offset]);
}

// Albedo nodes 0 and 1: the slope's division by 1 − 0 and the offset's
// subtraction of 0 leave their operands unchanged.
inline double albedo_value(double albedo, double at_0, double at_1) {
    return albedo * (at_1 - at_0) + at_0;
}

inline double column_value(double column, double x_low, double x_high, double y_low, double y_high) {
    const double coefficient = (y_high - y_low) / (x_high - x_low);
    return (column - x_low) * coefficient + y_low;
}

// The column value of one (wavelength node, level) from the two bracketing
// ozone nodes only.
inline double bracketed_column_value(const record_context& r, int w, int l, node_pair nodes) {
    const double low = albedo_value(r.albedo, seasonal_value(r, day_node_index(l, 0, w, nodes.low)),
                                    seasonal_value(r, day_node_index(l, 1, w, nodes.low)));
    const double high = albedo_value(r.albedo, seasonal_value(r, day_node_index(l, 0, w, nodes.high)),
                                     seasonal_value(r, day_node_index(l, 1, w, nodes.high)));
    return column_value(r.column, ozone_grid[nodes.low], ozone_grid[nodes.high], low, high);
}

// All levels of one wavelength node that share their bracketing nodes.
O3AVK_VECTOR_CLONES
void column_values_for_nodes(const record_context& r, int w, node_pair nodes, double* out) {
    for (int l = 0; l < level_count; ++l) out[l] = bracketed_column_value(r, w, l, nodes);
}

// One (wavelength node, level) the bounds do not decide: all 20 values.
bool exact_column_value(const record_context& r, int w, int l, double& out) {
    std::array<double, ozone_node_count> by_ozone{};
    for (int o = 0; o < ozone_node_count; ++o) {
        by_ozone[o] = albedo_value(r.albedo, seasonal_value(r, day_node_index(l, 0, w, o)),
                                   seasonal_value(r, day_node_index(l, 1, w, o)));
    }
    interpolation_state state;
    return interpolate_retained_nodes(by_ozone, r.column, state, out);
}

}  // namespace

void record_kernel_engine::compute(const measurement_record& record, kernel_profile& profile) {
    compute(record, profile, storage_->scratch);
}

void record_kernel_engine::compute(const measurement_record& record, kernel_profile& profile,
                                   record_kernel_scratch& scratch) const {
    const storage& s = *storage_;
    const double day = interpolation_day(record.day_number);
    record_context r;
    r.day = spline_weights_at(day_grid.data(), day_node_count, day);
    r.y_lo = kernel_.values.data() + r.day.lo * values_per_day_node;
    r.y_hi = r.y_lo + values_per_day_node;
    r.d_lo = s.second_derivatives.values.data() + r.day.lo * values_per_day_node;
    r.d_hi = r.d_lo + values_per_day_node;
    r.albedo = record_albedo(parameters_, albedo_, day);
    r.column = record.ozone_column;
    // The bounds hold for a day within the nodes and a finite albedo; a day
    // or albedo that is not a number takes the exact path.
    const bool bounds_apply = std::isfinite(r.albedo) && std::isfinite(day);
    const double albedo_size = std::abs(r.albedo);

    scratch.unbuilt.fill(false);
    for (int w = 0; w < wavelength_node_count; ++w) {
        double* column = scratch.column.data() + w * level_count;
        if (bounds_apply && s.uniform[w] && albedo_size <= s.uniform_limit[r.day.lo][w]) {
            if (std::popcount(s.uniform_mask[w]) < 2) {
                scratch.unbuilt.fill(true);
                continue;
            }
            column_values_for_nodes(r, w, bracketing_nodes(s.uniform_mask[w], r.column), column);
            continue;
        }
        for (int l = 0; l < level_count; ++l) {
            const int pair = w * level_count + l;
            if (bounds_apply && albedo_size <= s.albedo_limit[r.day.lo][pair]) {
                const unsigned mask = s.static_mask[pair];
                if (std::popcount(mask) < 2) {
                    scratch.unbuilt[l] = true;
                    continue;
                }
                column[l] = bracketed_column_value(r, w, l, bracketing_nodes(mask, r.column));
            } else if (!exact_column_value(r, w, l, column[l])) {
                scratch.unbuilt[l] = true;
            }
        }
    }
    wavelength_step(scratch, profile);
}

O3AVK_VECTOR_CLONES
void record_kernel_engine::wavelength_step(const record_kernel_scratch& scratch,
                                           kernel_profile& profile) const {
    static_assert(wavelength_node_count == 5, "the wavelength spline below is written out for five nodes");
    const storage& s = *storage_;
    const auto& x = wavelength_grid;
    const double* c = scratch.column.data();  // [wave][level]
    const double h01 = x[1] - x[0], h12 = x[2] - x[1], h23 = x[3] - x[2], h34 = x[4] - x[3];
    const double h02 = x[2] - x[0], h13 = x[3] - x[1], h24 = x[4] - x[2];
    const double three_h01 = 3.0 / h01, three_h34 = 3.0 / h34;
    const double sig1 = s.sweep_sig[1], sig2 = s.sweep_sig[2], sig3 = s.sweep_sig[3];
    const double p1 = s.sweep_p[1], p2 = s.sweep_p[2], p3 = s.sweep_p[3];
    const double f0 = s.sweep_y2[0], f1 = s.sweep_y2[1], f2 = s.sweep_y2[2], f3 = s.sweep_y2[3];
    const double last = s.last_denominator;
    const spline_weights& e = s.wavelength_weights;
    const double* y_lo = c + e.lo * level_count;
    const double* y_hi = y_lo + level_count;
    // Second derivatives, [wave][level], with the loops over levels kept
    // simple so that they vectorise without reordering any operation.
    double y2[wavelength_node_count * level_count];
    double end_slopes[2 * level_count];  // lower ends, then upper ends
    for (int l = 0; l < level_count; ++l) {
        // Difference quotients; each is computed once and used wherever
        // spline_setup computes the same expression.
        const double q01 = (c[level_count + l] - c[l]) / h01;
        const double q12 = (c[2 * level_count + l] - c[level_count + l]) / h12;
        const double q23 = (c[3 * level_count + l] - c[2 * level_count + l]) / h23;
        const double q34 = (c[4 * level_count + l] - c[3 * level_count + l]) / h34;
        end_slopes[l] = q01;
        end_slopes[level_count + l] = q34;
        // spline_setup's clamped start: the slope of the end interval less
        // the difference quotient, which is q01 again. Always 0 for finite
        // values, but kept: for infinite or NaN values it gives NaN as the
        // general routine does, and the bits must match.
        const double work0 = three_h01 * (q01 - q01);
        const double work1 = ((6.0 * (q12 - q01)) / h02 - sig1 * work0) / p1;
        const double work2 = ((6.0 * (q23 - q12)) / h13 - sig2 * work1) / p2;
        const double work3 = ((6.0 * (q34 - q23)) / h24 - sig3 * work2) / p3;
        const double un = three_h34 * (q34 - q34);  // the clamped end, kept for the same reason
        const double d4 = (un - 0.5 * work3) / last;
        const double d3 = f3 * d4 + work3;
        const double d2 = f2 * d3 + work2;
        const double d1 = f1 * d2 + work1;
        const double d0 = f0 * d1 + work0;
        y2[l] = d0;
        y2[level_count + l] = d1;
        y2[2 * level_count + l] = d2;
        y2[3 * level_count + l] = d3;
        y2[4 * level_count + l] = d4;
    }
    const double* d_lo = y2 + e.lo * level_count;
    const double* d_hi = d_lo + level_count;
    for (int l = 0; l < level_count; ++l) {
        profile[l] = spline_combine(e.a, e.b, e.a3, e.b3, e.h2, y_lo[l], y_hi[l], d_lo[l], d_hi[l]);
    }
    // A natural end changes the factors: such levels take the general routines.
    double values[wavelength_node_count], second[wavelength_node_count], work[wavelength_node_count];
    for (int l = 0; l < level_count; ++l) {
        if (!(end_slopes[l] > end_slope_threshold || end_slopes[level_count + l] > end_slope_threshold)) continue;
        for (int w = 0; w < wavelength_node_count; ++w) values[w] = c[w * level_count + l];
        spline_setup(x.data(), values, wavelength_node_count, work, second);
        spline_eval(x.data(), values, second, wavelength_node_count, parameters_.wavelength, profile[l]);
    }
    for (int l = 0; l < level_count; ++l) {
        if (scratch.unbuilt[l]) profile[l] = missing_fill_value;
    }
}

}  // namespace o3avk
