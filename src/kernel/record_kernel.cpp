// SPDX-License-Identifier: BSD-3-Clause
#include "kernel/record_kernel.h"

#include "numerics/cubic_spline.h"
#include "numerics/interpolate_1d.h"

namespace o3avk {

double interpolation_day(double day_number) {
    // Days outside the node range take the value of the nearest end node, so the day spline is
    // never evaluated beyond its ends.
    if (day_number < first_day_node) return first_day_node;
    if (day_number > last_day_node) return last_day_node;
    return day_number;
}

double record_albedo(const run_parameters& parameters, const monthly_albedo& albedo, double day) {
    // The month comes from the day passed in, which compute_record_kernel has already limited to
    // the node range. Any source other than the climatology uses the fixed albedo.
    if (parameters.albedo_source == climatology_albedo_source) return albedo[month_of_day(day)];
    return parameters.fixed_albedo;
}

namespace {

// Level varies fastest, then ozone, then wavelength: a step of one ozone node moves the index by
// level_count. The steps that write and read the array must share this function.
constexpr std::size_t albedo_step_index(int level, int wavelength, int ozone) {
    return static_cast<std::size_t>((wavelength * ozone_node_count + ozone) * level_count + level);
}
// The same order once the ozone dimension is gone.
constexpr std::size_t column_index(int level, int wavelength) {
    return static_cast<std::size_t>(wavelength * level_count + level);
}

// The day step over the present day nodes only: the spline over the run of
// consecutive present nodes whose days hold `day`, a present node alone in its
// run on its own day, and missing_fill_value otherwise. With every node
// present it is the spline over all twelve.
double seasonal_value_skipping_gaps(const std::array<double, day_node_count>& values, double day,
                                    kernel_workspace& ws) {
    int first = 0;
    // Goes through the runs from left to right. With only node 4 of 0 to 11 missing, the runs are
    // 0 to 3 and 5 to 11, and a day strictly between nodes 3 and 5 lies in neither, so it gets the
    // fill value. Runs do not join across the end of the year.
    while (first < day_node_count) {
        if (is_missing_value(values[first])) {
            ++first;
            continue;
        }
        int last = first;
        while (last + 1 < day_node_count && !is_missing_value(values[last + 1])) ++last;
        const int count = last - first + 1;
        // Leaves with first at 0, which is how the test after the loop tells a full set from a
        // search that found no run.
        if (count == day_node_count) break;  // no gap: the spline over all nodes below
        // Both end days belong to the run. The spline is built from the run's own nodes, so values
        // beyond the gap have no influence on it.
        if (count >= 2 && day_grid[first] <= day && day <= day_grid[last]) {
            double result = 0.0;
            spline_setup(day_grid.data() + first, values.data() + first, count, ws.spline_work.data(),
                         ws.spline_second_derivatives.data());
            spline_eval(day_grid.data() + first, values.data() + first, ws.spline_second_derivatives.data(), count,
                        day, result);
            return result;
        }
        // A lone node gives no slope, so it counts only on exactly its own day.
        if (count == 1 && day == day_grid[first]) return values[first];
        first = last + 1;
    }
    if (first == day_node_count) return missing_fill_value;
    double result = 0.0;
    spline_setup(day_grid.data(), values.data(), day_node_count, ws.spline_work.data(),
                 ws.spline_second_derivatives.data());
    spline_eval(day_grid.data(), values.data(), ws.spline_second_derivatives.data(), day_node_count, day, result);
    return result;
}

void seasonal_step(const site_kernel& kernel, double day, gap_mode mode, kernel_workspace& ws) {
    // The mode decides between the two ways of treating gaps; without runs, a fill value enters
    // the spline like any other number.
    const bool over_present_runs = policy_of(mode).day_spline_over_present_runs;
    std::array<double, day_node_count> values{};
    for (int a = 0; a < albedo_node_count; ++a) {
        for (int w = 0; w < wavelength_node_count; ++w) {
            for (int o = 0; o < ozone_node_count; ++o) {
                for (int l = 0; l < level_count; ++l) {
                    // Gathers the twelve day nodes of one combination into a contiguous array, as
                    // the spline routines take pointers.
                    for (int d = 0; d < day_node_count; ++d) values[d] = kernel.at(l, a, w, d, o);
                    if (over_present_runs) {
                        ws.seasonal_kernels[day_node_index(l, a, w, o)] = seasonal_value_skipping_gaps(values, day, ws);
                        continue;
                    }
                    spline_setup(day_grid.data(), values.data(), day_node_count,
                                 ws.spline_work.data(), ws.spline_second_derivatives.data());
                    spline_eval(day_grid.data(), values.data(), ws.spline_second_derivatives.data(),
                                day_node_count, day, ws.seasonal_kernels[day_node_index(l, a, w, o)]);
                }
            }
        }
    }
}

void albedo_step(double albedo, gap_mode mode, kernel_workspace& ws, interpolation_state& state) {
    const bool needs_both_nodes = policy_of(mode).albedo_needs_both_nodes;
    for (int w = 0; w < wavelength_node_count; ++w) {
        for (int o = 0; o < ozone_node_count; ++o) {
            for (int l = 0; l < level_count; ++l) {
                const double y[2] = {ws.seasonal_kernels[day_node_index(l, 0, w, o)],
                                     ws.seasonal_kernels[day_node_index(l, 1, w, o)]};
                double& result = ws.albedo_kernels[albedo_step_index(l, w, o)];
                // In this mode a missing node must not reach the linear interpolation, which would
                // blend the fill value into the result.
                if (needs_both_nodes && (is_missing_value(y[0]) || is_missing_value(y[1]))) {
                    result = albedo_value_across_gap(albedo, y[0], y[1]);
                    continue;
                }
                // Reached with a missing node only when the mode does not ask for both; the fill
                // value is then interpolated as a number.
                result = interpolate_linear(state, albedo_node_count, albedo, albedo_grid.data(), y);
            }
        }
    }
}

// Returns, per level, whether some wavelength node kept fewer than two ozone
// nodes, so that the level has no column value.
std::array<bool, level_count> column_step(double column, kernel_workspace& ws,
                                          interpolation_state& state) {
    // Starts all false; one failing wavelength is enough to mark a level, because the wavelength
    // spline needs a value at every node.
    std::array<bool, level_count> unbuilt{};
    std::array<double, ozone_node_count> by_ozone{};
    for (int w = 0; w < wavelength_node_count; ++w) {
        for (int l = 0; l < level_count; ++l) {
            for (int o = 0; o < ozone_node_count; ++o) by_ozone[o] = ws.albedo_kernels[albedo_step_index(l, w, o)];
            // On failure the workspace entry is not written and may still hold an earlier record's
            // value, so the mark has to keep wavelength_step from reading it.
            if (!interpolate_retained_nodes(by_ozone, column, state, ws.column_kernels[column_index(l, w)])) {
                unbuilt[l] = true;
            }
        }
    }
    return unbuilt;
}

void wavelength_step(double wavelength, const std::array<bool, level_count>& unbuilt,
                     kernel_workspace& ws, kernel_profile& profile) {
    std::array<double, wavelength_node_count> values{};
    for (int l = 0; l < level_count; ++l) {
        // Has to come before the values are gathered, as some of this level's entries were not
        // computed for this record.
        if (unbuilt[l]) {
            profile[l] = missing_fill_value;
            continue;
        }
        for (int w = 0; w < wavelength_node_count; ++w) values[w] = ws.column_kernels[column_index(l, w)];
        // Set up anew for each level, since the second derivatives in the workspace belong to the
        // last set of values.
        spline_setup(wavelength_grid.data(), values.data(), wavelength_node_count,
                     ws.spline_work.data(), ws.spline_second_derivatives.data());
        spline_eval(wavelength_grid.data(), values.data(), ws.spline_second_derivatives.data(),
                    wavelength_node_count, wavelength, profile[l]);
    }
}

}  // namespace

// Packs the present nodes together and interpolates linearly over them, so a gap is bridged by its
// neighbours: with the middle one of three nodes missing, a column near it is interpolated between
// the outer two. With fewer than two nodes it returns false and leaves result untouched.
bool interpolate_retained_nodes(const std::array<double, ozone_node_count>& by_ozone, double column,
                                interpolation_state& state, double& result) {
    std::array<double, ozone_node_count> retained_ozone{};
    std::array<double, ozone_node_count> retained_kernels{};
    int n = 0;
    for (int o = 0; o < ozone_node_count; ++o) {
        if (!is_missing_value(by_ozone[o])) {
            retained_ozone[n] = ozone_grid[o];
            retained_kernels[n] = by_ozone[o];
            ++n;
        }
    }
    if (n < 2) return false;
    result = interpolate_linear(state, n, column, retained_ozone.data(), retained_kernels.data());
    return true;
}

void compute_record_kernel(const measurement_record& record, const run_parameters& parameters,
                           const site_kernel& kernel, const monthly_albedo& albedo,
                           gap_mode mode, kernel_workspace& workspace, interpolation_state& state,
                           kernel_profile& profile) {
    // The limited day serves both the albedo month and the day spline, so the two agree for
    // records outside the node range.
    const double day = interpolation_day(record.day_number);
    const double surface_albedo = record_albedo(parameters, albedo, day);
    // Each step removes one dimension, in the order day, albedo, ozone column, wavelength, and
    // reads the workspace array that the step before it filled. The order is therefore fixed, and
    // calls running at the same time need separate workspaces.
    seasonal_step(kernel, day, mode, workspace);
    albedo_step(surface_albedo, mode, workspace, state);
    const auto unbuilt = column_step(record.ozone_column, workspace, state);
    wavelength_step(parameters.wavelength, unbuilt, workspace, profile);
}

}  // namespace o3avk
