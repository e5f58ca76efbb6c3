// SPDX-License-Identifier: BSD-3-Clause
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
// - Where the gap policy says so, the day splines run over the runs of
//   present day nodes; each node belongs to at most one run, so one table of second
//   derivatives serves. Per day interval a node of both albedo nodes is
//   retained, dropped (both missing there) or decided only on a node's own
//   day or albedo: records on such a day or albedo take the exact path.
// - The wavelength spline's tridiagonal factors and its evaluation weights
//   depend only on the grid and the run's wavelength.
// - The engine keeps its own copy of the station's table: for every (day
//   node, albedo node, wavelength node, ozone node) the 60 levels' values and
//   their day-spline second derivatives side by side, padded to 64 levels and
//   aligned to 64 bytes. The steps that take a wavelength node's levels
//   alike then run over whole vector registers of 4 or 8 levels, each lane
//   doing exactly the operations of the scalar code (no contraction, no
//   reordering), so the lanes' bits are those of one level at a time.
//
// The interval of interpolate_1d is chosen with the targets alone. That gives
// the values of the run's shared state: a target that is a number selects its
// interval by itself, and a target that is not a number gives a result that is
// not a number in whichever interval.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "kernel/record_kernel.h"
#include "domain/vector_clones.h"
#include "numerics/cubic_spline.h"
#include "numerics/interpolate_1d.h"

namespace o3avk {

namespace {

constexpr int column_pair_count = wavelength_node_count * level_count;  // (wavelength node, level)
// |a³ − a| for a in [0, 1] is at most 2 / (3√3) = 0.3849...
constexpr double spline_bump = 0.3850;
// Relative room for rounding in the bounds; the values compared are within a
// few units in the last place of their exact counterparts.
constexpr double bound_margin = 1e-9;


constexpr int day_interval_count = day_node_count - 1;

// The largest magnitude the spline through values y with second derivatives
// y2 at the ends of day interval k can reach on it, with room for rounding;
// infinite when a value is not finite.
double interval_bound(double y_low, double y_high, double y2_low, double y2_high, int k) {
    const double h = day_grid[k + 1] - day_grid[k];
    const double linear = std::max(std::abs(y_low), std::abs(y_high));
    const double cubic = spline_bump * (std::abs(y2_low) + std::abs(y2_high)) * (h * h) / 6.0;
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

constexpr unsigned all_days = (1u << day_node_count) - 1;

// What the day value of a series is on one day interval, where the day spline
// runs over present days only.
enum class interval_kind : unsigned char {
    spline,        // both end nodes present: the spline of their run
    missing,       // neither: missing_fill_value throughout
    low_present,   // missing_fill_value except on the lower node's own day
    high_present,  // the same for the upper node
};

// When a node dropped on an interval may be retained after all, so that a
// record must take the exact path: on the interval's lower or upper day
// node, or at an albedo node (where one albedo node's value will do).
using exact_conditions = unsigned;
constexpr exact_conditions on_low_day = 1, on_high_day = 2, on_albedo_node = 4;

exact_conditions conditions_of(interval_kind kind) {
    switch (kind) {
        case interval_kind::spline: return on_albedo_node;
        case interval_kind::low_present: return on_low_day;
        case interval_kind::high_present: return on_high_day;
        case interval_kind::missing: return 0;
    }
    return 0;
}

// One (day node, albedo node, wavelength node, ozone node) of the station's
// table: its levels' values and their day-spline second derivatives.
struct alignas(64) level_series {
    std::array<double, padded_level_count> value{};
    std::array<double, padded_level_count> second{};
    // One cache line more, so that the series do not lie a power of two
    // apart: the level of 40 series that a record's exact path reads would
    // otherwise crowd a few sets of the first-level cache.
    std::array<double, 8> spacing{};
};
constexpr int series_per_day_node = albedo_node_count * wavelength_node_count * ozone_node_count;
constexpr int series_in_day_node(int albedo, int wavelength, int ozone) {
    return (albedo * wavelength_node_count + wavelength) * ozone_node_count + ozone;
}
static_assert(day_node_index(0, 1, 0, 0) == series_in_day_node(1, 0, 0) * std::size_t{level_count});

}  // namespace

struct record_kernel_engine::storage {
    gap_mode mode = default_gap_mode;
    std::vector<level_series> table;  // [day][albedo][wave][ozone]
    // Per day series [albedo][wave][ozone][level]: bit d set when day node d is
    // present (all_days where the day spline runs through every node).
    std::array<std::uint16_t, values_per_day_node> present_days{};

    // Per day interval and (wavelength node, level): the retained nodes when
    // the bounds decide, the largest |albedo| for which they do (negative:
    // never), and the records that must take the exact path all the same.
    std::array<std::array<unsigned, column_pair_count>, day_interval_count> static_mask{};
    std::array<std::array<double, column_pair_count>, day_interval_count> albedo_limit{};
    std::array<std::array<exact_conditions, column_pair_count>, day_interval_count> exact_on{};
    // Per day interval and wavelength node: whether all levels share one
    // static mask, the smallest of their albedo limits, and all their
    // conditions for the exact path.
    std::array<std::array<bool, wavelength_node_count>, day_interval_count> uniform{};
    std::array<std::array<unsigned, wavelength_node_count>, day_interval_count> uniform_mask{};
    std::array<std::array<double, wavelength_node_count>, day_interval_count> uniform_limit{};
    std::array<std::array<exact_conditions, wavelength_node_count>, day_interval_count> uniform_exact_on{};

    // The wavelength spline with clamped ends: factors of the forward sweep,
    // and the evaluation weights at the run's wavelength.
    std::array<double, wavelength_node_count> sweep_y2{};  // y2(i) before back substitution
    std::array<double, wavelength_node_count> sweep_p{};
    std::array<double, wavelength_node_count> sweep_sig{};
    double last_denominator = 0.0;
    spline_weights wavelength_weights;
};

// Which day series, [albedo][wave][ozone][level], are one constant fill.
struct record_kernel_engine::day_spline_facts {
    std::vector<bool> filled;
};

namespace {

unsigned present_day_nodes(const std::array<double, day_node_count>& values) {
    unsigned present = 0;
    for (int d = 0; d < day_node_count; ++d) {
        if (!is_missing_value(values[d])) present |= 1u << d;
    }
    return present;
}

bool has_day(unsigned present, int d) { return d >= 0 && d < day_node_count && (present >> d & 1u) != 0; }

// The second derivatives of the spline over each run of two or more present
// nodes, in the run's places of y2 (0 elsewhere).
void set_up_run_splines(const std::array<double, day_node_count>& values, unsigned present,
                        std::array<double, day_node_count>& y2) {
    std::array<double, day_node_count> work{};
    y2.fill(0.0);
    for (int first = 0; first < day_node_count;) {
        if (!has_day(present, first)) {
            ++first;
            continue;
        }
        int last = first;
        while (has_day(present, last + 1)) ++last;
        if (last > first) {
            spline_setup(day_grid.data() + first, values.data() + first, last - first + 1, work.data(),
                         y2.data() + first);
        }
        first = last + 1;
    }
}

}  // namespace

record_kernel_engine::day_spline_facts record_kernel_engine::set_up_day_splines(
    const site_kernel& kernel, gap_mode mode, storage& s) {
    day_spline_facts facts;
    facts.filled.resize(values_per_day_node);
    s.table.resize(static_cast<std::size_t>(day_node_count) * series_per_day_node);
    std::array<double, day_node_count> values{}, y2{}, work{};
    const bool over_present_runs = policy_of(mode).day_spline_over_present_runs;
    for (int i = 0; i < values_per_day_node; ++i) {
        for (int d = 0; d < day_node_count; ++d) values[d] = kernel.values[d * values_per_day_node + i];
        const unsigned present = over_present_runs ? present_day_nodes(values) : all_days;
        s.present_days[i] = static_cast<std::uint16_t>(present);
        if (present == all_days) {
            spline_setup(day_grid.data(), values.data(), day_node_count, work.data(), y2.data());
        } else {
            set_up_run_splines(values, present, y2);
        }
        for (int d = 0; d < day_node_count; ++d) {
            level_series& series = s.table[static_cast<std::size_t>(d * series_per_day_node + i / level_count)];
            series.value[i % level_count] = values[d];
            series.second[i % level_count] = y2[d];
        }
        facts.filled[i] = is_certain_fill(values[0]) && constant_fill(values.data(), values[0]);
    }
    return facts;
}

namespace {

// What the day value of a series with the day nodes `present` is on day
// interval k.
interval_kind kind_on_interval(unsigned present, int k) {
    const bool low = has_day(present, k), high = has_day(present, k + 1);
    return low && high ? interval_kind::spline
           : low       ? interval_kind::low_present
           : high      ? interval_kind::high_present
                       : interval_kind::missing;
}

// interval_bound of that series' spline on day interval k.
double bound_on_interval(const std::vector<level_series>& table, int offset, int k) {
    const level_series& low = table[static_cast<std::size_t>(k * series_per_day_node + offset / level_count)];
    const level_series& high = table[static_cast<std::size_t>((k + 1) * series_per_day_node + offset / level_count)];
    const int l = offset % level_count;
    return interval_bound(low.value[l], high.value[l], low.second[l], high.second[l], k);
}

// The largest |albedo| for which the albedo step provably keeps a retained
// node's value below `limit`, given the bounds b0 and b1 of its day values
// at the two albedo nodes: |albedo value| <= |albedo| (b0 + b1) + b0 < limit;
// with gaps skipped both day values must be present too. Negative where
// nothing is proved: an infinite bound proves nothing, not even at albedo 0
// (0 times an infinite difference is not a number).
double node_albedo_limit(double b0, double b1, const gap_policy& policy, double limit) {
    const double sum = b0 + b1;
    const bool present = b0 < limit && (policy.albedo_needs_both_nodes ? b1 < limit : std::isfinite(b1));
    return !present  ? -1.0
           : sum > 0 ? (limit - b0) / sum * (1.0 - bound_margin)
                     : std::numeric_limits<double>::infinity();
}

}  // namespace

// What the bounds decide for one (day interval, wavelength node, level): the
// ozone nodes retained, the largest |albedo| for which they are, and the
// records that must take the exact path all the same.
struct record_kernel_engine::pair_retention {
    unsigned mask = 0;
    double albedo_limit = std::numeric_limits<double>::infinity();
    exact_conditions exact_on = 0;
};

record_kernel_engine::pair_retention record_kernel_engine::retention_of_pair(const day_spline_facts& facts, int k,
                                                                             int w, int l) const {
    const gap_policy& policy = policy_of(storage_->mode);
    const double limit = missing_value_limit * (1.0 - bound_margin);
    pair_retention r;
    for (int o = 0; o < ozone_node_count; ++o) {
        const int i = (w * ozone_node_count + o) * level_count + l;
        const int j = i + values_per_albedo_node;
        if (!policy.day_spline_over_present_runs) {
            // The same fill in both albedo nodes gives the same day value for
            // both, so the albedo step keeps it for any finite albedo.
            if (facts.filled[i] && facts.filled[j] && kernel_.values[i] == kernel_.values[j]) continue;
        } else {
            const interval_kind kind_i = kind_on_interval(storage_->present_days[i], k);
            const interval_kind kind_j = kind_on_interval(storage_->present_days[j], k);
            if (kind_i == interval_kind::missing && kind_j == interval_kind::missing) continue;
            if (kind_i != interval_kind::spline || kind_j != interval_kind::spline) {
                // Missing, but on a present node's own day or albedo.
                r.exact_on |= conditions_of(kind_i) | conditions_of(kind_j);
                continue;
            }
        }
        r.mask |= 1u << o;
        const double b0 = bound_on_interval(storage_->table, i, k), b1 = bound_on_interval(storage_->table, j, k);
        r.albedo_limit = std::min(r.albedo_limit, node_albedo_limit(b0, b1, policy, limit));
    }
    return r;
}

// Per day interval and (wavelength node, level) the retention the bounds
// decide, and per day interval and wavelength node what all levels share.
void record_kernel_engine::derive_static_retention(const day_spline_facts& facts) {
    storage& s = *storage_;
    for (int k = 0; k < day_interval_count; ++k) {
        for (int w = 0; w < wavelength_node_count; ++w) {
            s.uniform[k][w] = true;
            s.uniform_exact_on[k][w] = 0;
            for (int l = 0; l < level_count; ++l) {
                const pair_retention r = retention_of_pair(facts, k, w, l);
                const int pair = w * level_count + l;
                s.static_mask[k][pair] = r.mask;
                s.albedo_limit[k][pair] = r.albedo_limit;
                s.exact_on[k][pair] = r.exact_on;
                if (l == 0) {
                    s.uniform_mask[k][w] = r.mask;
                    s.uniform_limit[k][w] = r.albedo_limit;
                }
                s.uniform[k][w] = s.uniform[k][w] && r.mask == s.uniform_mask[k][w];
                s.uniform_limit[k][w] = std::min(s.uniform_limit[k][w], r.albedo_limit);
                s.uniform_exact_on[k][w] |= r.exact_on;
            }
        }
    }
}

record_kernel_engine::record_kernel_engine(const run_parameters& parameters,
                                           const site_kernel& kernel,
                                           const monthly_albedo& albedo, gap_mode mode)
    : storage_(std::make_unique<storage>()),
      parameters_(parameters),
      kernel_(kernel),
      albedo_(albedo) {
    storage& s = *storage_;
    s.mode = mode;
    derive_static_retention(set_up_day_splines(kernel, mode, s));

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

// Everything of one record that the column values need. Series are counted
// within a day node (series_in_day_node), offsets within one as
// day_node_index counts them: series * level_count + level.
struct record_context {
    const level_series* low;   // the day interval's nodes
    const level_series* high;
    const level_series* table; // every day node
    const std::uint16_t* present_days;
    const gap_policy* policy;
    double t;                  // the interpolation day
    spline_weights day;
    double albedo;
    double column;
};

inline double seasonal_value(const record_context& r, int series, int level) {
    const level_series& low = r.low[series];
    const level_series& high = r.high[series];
    return spline_combine(r.day.a, r.day.b, r.day.a3, r.day.b3, r.day.h2, low.value[level], high.value[level],
                          low.second[level], high.second[level]);
}

// The run spline's value at t on the day interval starting at node `low`.
double run_spline_value(const record_context& r, int series, int level, int low) {
    const spline_weights w = spline_weights_at(day_grid.data() + low, 2, r.t);
    const level_series& at_low = r.table[low * series_per_day_node + series];
    const level_series& at_high = r.table[(low + 1) * series_per_day_node + series];
    return spline_combine(w.a, w.b, w.a3, w.b3, w.h2, at_low.value[level], at_high.value[level],
                          at_low.second[level], at_high.second[level]);
}

// The day value of one series as compute_record_kernel gives it where the
// day spline runs over present days only: the spline of the run that holds t, a lone node on its own
// day, or missing_fill_value.
double seasonal_value_skipping_gaps(const record_context& r, int series, int level) {
    const unsigned present = r.present_days[series * level_count + level];
    if (present == all_days) return seasonal_value(r, series, level);
    const int lo = r.day.lo, hi = lo + 1;
    if (!(day_grid[lo] <= r.t && r.t <= day_grid[hi])) return missing_fill_value;  // not a number
    if (has_day(present, lo) && has_day(present, hi)) return seasonal_value(r, series, level);
    // On a present node's own day, at the end of its run or alone.
    if (has_day(present, lo) && r.t == day_grid[lo]) {
        if (has_day(present, lo - 1)) return run_spline_value(r, series, level, lo - 1);
        return r.low[series].value[level];
    }
    if (has_day(present, hi) && r.t == day_grid[hi]) {
        if (has_day(present, hi + 1)) return run_spline_value(r, series, level, hi);
        return r.high[series].value[level];
    }
    return missing_fill_value;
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
    const double low = albedo_value(r.albedo, seasonal_value(r, series_in_day_node(0, w, nodes.low), l),
                                    seasonal_value(r, series_in_day_node(1, w, nodes.low), l));
    const double high = albedo_value(r.albedo, seasonal_value(r, series_in_day_node(0, w, nodes.high), l),
                                     seasonal_value(r, series_in_day_node(1, w, nodes.high), l));
    return column_value(r.column, ozone_grid[nodes.low], ozone_grid[nodes.high], low, high);
}

// All levels of one wavelength node that share their bracketing nodes, the
// padding included: bracketed_column_value's operations on whole registers.
O3AVK_VECTOR_CLONES
void column_values_for_nodes(const record_context& r, int w, node_pair nodes, double* __restrict out) {
    const level_series& low_0 = r.low[series_in_day_node(0, w, nodes.low)];
    const level_series& low_1 = r.low[series_in_day_node(1, w, nodes.low)];
    const level_series& high_0 = r.low[series_in_day_node(0, w, nodes.high)];
    const level_series& high_1 = r.low[series_in_day_node(1, w, nodes.high)];
    const level_series& next_low_0 = r.high[series_in_day_node(0, w, nodes.low)];
    const level_series& next_low_1 = r.high[series_in_day_node(1, w, nodes.low)];
    const level_series& next_high_0 = r.high[series_in_day_node(0, w, nodes.high)];
    const level_series& next_high_1 = r.high[series_in_day_node(1, w, nodes.high)];
    const double a = r.day.a, b = r.day.b, a3 = r.day.a3, b3 = r.day.b3, h2 = r.day.h2;
    const double albedo = r.albedo, column = r.column;
    const double x_low = ozone_grid[nodes.low], x_high = ozone_grid[nodes.high];
    for (int l = 0; l < padded_level_count; ++l) {
        const double s_low_0 = spline_combine(a, b, a3, b3, h2, low_0.value[l], next_low_0.value[l], low_0.second[l],
                                              next_low_0.second[l]);
        const double s_low_1 = spline_combine(a, b, a3, b3, h2, low_1.value[l], next_low_1.value[l], low_1.second[l],
                                              next_low_1.second[l]);
        const double s_high_0 = spline_combine(a, b, a3, b3, h2, high_0.value[l], next_high_0.value[l],
                                               high_0.second[l], next_high_0.second[l]);
        const double s_high_1 = spline_combine(a, b, a3, b3, h2, high_1.value[l], next_high_1.value[l],
                                               high_1.second[l], next_high_1.second[l]);
        out[l] = column_value(column, x_low, x_high, albedo_value(albedo, s_low_0, s_low_1),
                              albedo_value(albedo, s_high_0, s_high_1));
    }
}

// One (wavelength node, level) the bounds do not decide: all 20 values.
bool exact_column_value(const record_context& r, int w, int l, double& out) {
    std::array<double, ozone_node_count> by_ozone{};
    for (int o = 0; o < ozone_node_count; ++o) {
        const int at_0 = series_in_day_node(0, w, o), at_1 = series_in_day_node(1, w, o);
        const auto day_value = [&](int series) {
            return r.policy->day_spline_over_present_runs ? seasonal_value_skipping_gaps(r, series, l)
                                                          : seasonal_value(r, series, l);
        };
        const double v0 = day_value(at_0), v1 = day_value(at_1);
        by_ozone[o] = r.policy->albedo_needs_both_nodes && (is_missing_value(v0) || is_missing_value(v1))
                          ? albedo_value_across_gap(r.albedo, v0, v1)
                          : albedo_value(r.albedo, v0, v1);
    }
    interpolation_state state;
    return interpolate_retained_nodes(by_ozone, r.column, state, out);
}

}  // namespace

void record_kernel_engine::compute(const measurement_record& record, kernel_profile& profile,
                                   record_kernel_scratch& scratch) const {
    const storage& s = *storage_;
    const double day = interpolation_day(record.day_number);
    record_context r;
    r.day = spline_weights_at(day_grid.data(), day_node_count, day);
    r.table = s.table.data();
    r.low = r.table + r.day.lo * series_per_day_node;
    r.high = r.low + series_per_day_node;
    r.present_days = s.present_days.data();
    r.policy = &policy_of(s.mode);
    r.t = day;
    r.albedo = record_albedo(parameters_, albedo_, day);
    r.column = record.ozone_column;
    // The bounds hold for a day within the nodes and a finite albedo; a day
    // or albedo that is not a number takes the exact path.
    const bool bounds_apply = std::isfinite(r.albedo) && std::isfinite(day);
    const double albedo_size = std::abs(r.albedo);
    // Where only one of a pair of values is present, it counts on its own
    // day node or albedo node alone.
    const int k = r.day.lo;
    const exact_conditions record_on = (day == day_grid[k] ? on_low_day : 0) |
                                       (day == day_grid[k + 1] ? on_high_day : 0) |
                                       (r.albedo == albedo_grid[0] || r.albedo == albedo_grid[1] ? on_albedo_node : 0);

    scratch.unbuilt.fill(false);
    scratch.any_unbuilt = false;
    // The record's bracketing nodes for the last mask asked about: the
    // wavelength nodes and levels mostly share one.
    unsigned bracketed_mask = 0;
    node_pair bracketed;
    const auto bracketing = [&](unsigned mask) {
        if (mask != bracketed_mask) {
            bracketed = bracketing_nodes(mask, r.column);
            bracketed_mask = mask;
        }
        return bracketed;
    };
    // Fewer than two nodes: the mask is 0 or a power of two.
    const auto too_few = [](unsigned mask) { return (mask & (mask - 1)) == 0; };
    for (int w = 0; w < wavelength_node_count; ++w) {
        double* column = scratch.column.data() + w * padded_level_count;
        if (bounds_apply && s.uniform[k][w] && (record_on & s.uniform_exact_on[k][w]) == 0 &&
            albedo_size <= s.uniform_limit[k][w]) {
            if (too_few(s.uniform_mask[k][w])) {
                scratch.unbuilt.fill(true);
                scratch.any_unbuilt = true;
                continue;
            }
            column_values_for_nodes(r, w, bracketing(s.uniform_mask[k][w]), column);
            continue;
        }
        for (int l = 0; l < level_count; ++l) {
            const int pair = w * level_count + l;
            bool built = true;
            if (bounds_apply && (record_on & s.exact_on[k][pair]) == 0 && albedo_size <= s.albedo_limit[k][pair]) {
                const unsigned mask = s.static_mask[k][pair];
                if (too_few(mask)) {
                    built = false;
                } else {
                    column[l] = bracketed_column_value(r, w, l, bracketing(mask));
                }
            } else {
                built = exact_column_value(r, w, l, column[l]);
            }
            if (!built) {
                scratch.unbuilt[l] = true;
                scratch.any_unbuilt = true;
            }
        }
    }
    wavelength_step(scratch, profile);
}

O3AVK_VECTOR_CLONES
void record_kernel_engine::wavelength_step(const record_kernel_scratch& scratch,
                                           kernel_profile& profile) const {
    static_assert(wavelength_node_count == 5, "the wavelength spline below is written out for five nodes");
    constexpr int n = padded_level_count;
    const storage& s = *storage_;
    const auto& x = wavelength_grid;
    const double* __restrict c = scratch.column.data();  // [wave][level]
    const double h01 = x[1] - x[0], h12 = x[2] - x[1], h23 = x[3] - x[2], h34 = x[4] - x[3];
    const double h02 = x[2] - x[0], h13 = x[3] - x[1], h24 = x[4] - x[2];
    const double three_h01 = 3.0 / h01, three_h34 = 3.0 / h34;
    const double sig1 = s.sweep_sig[1], sig2 = s.sweep_sig[2], sig3 = s.sweep_sig[3];
    const double p1 = s.sweep_p[1], p2 = s.sweep_p[2], p3 = s.sweep_p[3];
    const double f0 = s.sweep_y2[0], f1 = s.sweep_y2[1], f2 = s.sweep_y2[2], f3 = s.sweep_y2[3];
    const double last = s.last_denominator;
    const spline_weights& e = s.wavelength_weights;
    const double* __restrict y_lo = c + e.lo * n;
    const double* __restrict y_hi = y_lo + n;
    // Second derivatives, [wave][level], with the loops over levels kept
    // simple so that they vectorise without reordering any operation.
    alignas(64) double y2[wavelength_node_count * n];
    alignas(64) double end_slopes[2 * n];  // lower ends, then upper ends
    for (int l = 0; l < n; ++l) {
        // Difference quotients; each is computed once and used wherever
        // spline_setup computes the same expression.
        const double q01 = (c[n + l] - c[l]) / h01;
        const double q12 = (c[2 * n + l] - c[n + l]) / h12;
        const double q23 = (c[3 * n + l] - c[2 * n + l]) / h23;
        const double q34 = (c[4 * n + l] - c[3 * n + l]) / h34;
        end_slopes[l] = q01;
        end_slopes[n + l] = q34;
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
        y2[n + l] = d1;
        y2[2 * n + l] = d2;
        y2[3 * n + l] = d3;
        y2[4 * n + l] = d4;
    }
    const double* __restrict d_lo = y2 + e.lo * n;
    const double* __restrict d_hi = d_lo + n;
    alignas(64) double values[n];
    for (int l = 0; l < n; ++l) values[l] = spline_combine(e.a, e.b, e.a3, e.b3, e.h2, y_lo[l], y_hi[l], d_lo[l], d_hi[l]);
    std::copy_n(values, level_count, profile.begin());
    // A natural end changes the factors: such levels (rare) take the general
    // routines.
    bool natural_ends = false;
    for (int l = 0; l < level_count; ++l) {
        natural_ends |= end_slopes[l] > end_slope_threshold || end_slopes[n + l] > end_slope_threshold;
    }
    if (natural_ends) {
        double points[wavelength_node_count], second[wavelength_node_count], work[wavelength_node_count];
        for (int l = 0; l < level_count; ++l) {
            if (!(end_slopes[l] > end_slope_threshold || end_slopes[n + l] > end_slope_threshold)) continue;
            for (int w = 0; w < wavelength_node_count; ++w) points[w] = c[w * n + l];
            spline_setup(x.data(), points, wavelength_node_count, work, second);
            spline_eval(x.data(), points, second, wavelength_node_count, parameters_.wavelength, profile[l]);
        }
    }
    if (!scratch.any_unbuilt) return;
    for (int l = 0; l < level_count; ++l) {
        if (scratch.unbuilt[l]) profile[l] = missing_fill_value;
    }
}

}  // namespace o3avk
