// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// The averaging kernel of one measurement record: a cubic spline in day of
// year, linear in albedo, linear over the retained ozone nodes, and a cubic
// spline in wavelength, in that order.
#include <algorithm>
#include <array>
#include <memory>

#include "albedo/albedo_climatology.h"
#include "input/measurement_series.h"
#include "input/run_parameters.h"
#include "domain/calendar.h"
#include "domain/gap_policy.h"
#include "domain/kernel_values.h"
#include "tables/site_kernel.h"

namespace o3avk {

struct interpolation_state;

inline constexpr double first_day_node = day_grid.front();  // interpolation days are clamped to
inline constexpr double last_day_node = day_grid.back();    // the first and last day_grid nodes
// Capacity of the spline work arrays, above the node count of every spline.
inline constexpr int spline_storage = 50;
static_assert(spline_storage >= day_node_count && spline_storage >= wavelength_node_count);

// The day used for the seasonal interpolation.
double interpolation_day(double day_number);
double record_albedo(const run_parameters& parameters, const monthly_albedo& albedo,
                     double interpolation_day);

// The column step for one (level, wavelength node): linear interpolation at
// `column` over the ozone nodes whose value lies below missing_value_limit.
// False, writing nothing, when fewer than two are retained.
bool interpolate_retained_nodes(const std::array<double, ozone_node_count>& by_ozone, double column,
                                interpolation_state& state, double& result);

// The albedo step where it needs both nodes and a node's day value is missing: only
// that node's own albedo can do without the other node.
inline double albedo_value_across_gap(double albedo, double at_0, double at_1) {
    if (albedo == albedo_grid[0] && !is_missing_value(at_0)) return at_0;
    if (albedo == albedo_grid[1] && !is_missing_value(at_1)) return at_1;
    return missing_fill_value;
}

// How many records lack their kernel, wholly or at some levels: what the
// run counts of its series, and o3_avk_check --station of the same series.
struct missing_kernels {
    long long none = 0;  // every level missing: no kernel
    long long some = 0;  // some levels missing, not all
    // Counts the record whose kernel is `profile`; returns what it lacks.
    kernel_status add(const kernel_profile& profile) {
        // Most records have every level: they cost one pass that finds none.
        const auto first = std::find_if(profile.begin(), profile.end(), is_missing_value);
        if (first == profile.end()) return kernel_status::complete;
        const auto missing = static_cast<std::size_t>(std::count_if(first, profile.end(), is_missing_value));
        const kernel_status status = status_of_kernel(missing, level_count);
        ++(status == kernel_status::no_kernel ? none : some);
        return status;
    }
    void add(const missing_kernels& other) {
        none += other.none;
        some += other.some;
    }
};

// Working arrays of the straightforward computation, [level] innermost.
struct kernel_workspace {
    std::array<double, values_per_day_node> seasonal_kernels{};    // [albedo][wave][ozone][level]
    std::array<double, values_per_albedo_node> albedo_kernels{};   // [wave][ozone][level]
    std::array<double, wavelength_node_count * level_count> column_kernels{};  // [wave][level]
    std::array<double, spline_storage> spline_second_derivatives{};
    std::array<double, spline_storage> spline_work{};
};

// The straightforward computation: every spline set up for the record, every
// interpolation through interpolate_1d. It is the reference that the faster
// record_kernel_engine must match bit for bit.
void compute_record_kernel(const measurement_record& record, const run_parameters& parameters,
                           const site_kernel& kernel, const monthly_albedo& albedo, gap_mode mode,
                           kernel_workspace& workspace, interpolation_state& state,
                           kernel_profile& profile);

// The levels as record_kernel_engine's vector loops take them: padded to a
// multiple of eight, so that registers of four or eight doubles hold them
// without a remainder (the padding computes zeros and is never written out).
inline constexpr int padded_level_count = 64;
static_assert(padded_level_count >= level_count && padded_level_count % 8 == 0);

// The per-record working values of record_kernel_engine; one per thread.
struct record_kernel_scratch {
    // After the column step, [wave][level], the levels padded.
    alignas(64) std::array<double, wavelength_node_count * padded_level_count> column{};
    std::array<bool, level_count> unbuilt{};  // levels that take missing_fill_value
    bool any_unbuilt = false;
};

// The same results with the seasonal second derivatives computed once per run.
// After construction the engine is read-only: threads share it, each with its
// own scratch.
class record_kernel_engine {
public:
    record_kernel_engine(const run_parameters& parameters, const site_kernel& kernel,
                         const monthly_albedo& albedo, gap_mode mode);
    ~record_kernel_engine();
    record_kernel_engine(const record_kernel_engine&) = delete;
    record_kernel_engine& operator=(const record_kernel_engine&) = delete;

    void compute(const measurement_record& record, kernel_profile& profile,
                 record_kernel_scratch& scratch) const;

private:
    struct day_spline_facts;
    struct storage;
    static day_spline_facts set_up_day_splines(const site_kernel& kernel, gap_mode mode, storage& s);
    struct pair_retention;
    pair_retention retention_of_pair(const day_spline_facts& facts, int k, int w, int l) const;
    void derive_static_retention(const day_spline_facts& facts);
    void wavelength_step(const record_kernel_scratch& scratch, kernel_profile& profile) const;

    std::unique_ptr<storage> storage_;
    const run_parameters& parameters_;
    const site_kernel& kernel_;
    const monthly_albedo& albedo_;
};

}  // namespace o3avk
