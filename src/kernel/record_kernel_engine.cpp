// The per-record kernel with everything that depends only on the run computed
// once: the seasonal second derivatives of the 6000 day splines. The values
// that reach the output come from the same operations, in the same order, as
// in compute_record_kernel.
//
// The interval of interpolate_1d is chosen here with a state of the engine's
// own. That gives the same values as the run's shared state: a target that is
// a number selects its interval by itself, and a target that is not a number
// gives a result that is not a number in whichever interval.
#include "kernel/record_kernel.h"

#include "numerics/cubic_spline.h"
#include "numerics/interpolate_1d.h"

namespace o3avk {

struct record_kernel_engine::storage {
    kernel_table second_derivatives;  // of the day splines, stored like site_kernel
    std::array<double, values_per_day_node> seasonal{};   // [albedo][wave][ozone][level]
    std::array<double, values_per_albedo_node> albedo{};  // [wave][ozone][level]
    std::array<double, wavelength_node_count * level_count> column{};  // [wave][level]
    interpolation_state state;
};

record_kernel_engine::record_kernel_engine(const run_parameters& parameters,
                                           const site_kernel& kernel,
                                           const monthly_albedo& albedo)
    : storage_(std::make_unique<storage>()),
      parameters_(parameters),
      kernel_(kernel),
      albedo_(albedo) {
    std::array<double, day_node_count> values{};
    std::array<double, day_node_count> y2{};
    std::array<double, day_node_count> work{};
    for (int i = 0; i < values_per_day_node; ++i) {
        for (int d = 0; d < day_node_count; ++d) values[d] = kernel.values[d * values_per_day_node + i];
        spline_setup(day_grid.data(), values.data(), day_node_count, work.data(), y2.data());
        for (int d = 0; d < day_node_count; ++d) {
            storage_->second_derivatives.values[d * values_per_day_node + i] = y2[d];
        }
    }
}

record_kernel_engine::~record_kernel_engine() = default;

void record_kernel_engine::compute(const measurement_record& record, kernel_profile& profile) {
    storage& s = *storage_;
    const double day = interpolation_day(record.day_number);
    const double surface_albedo = record_albedo(parameters_, albedo_, day);

    // Seasonal step: one interval and one set of weights for all 6000 splines.
    const int lo = spline_interval(day_grid.data(), day_node_count, day);
    const int hi = lo + 1;
    const double h = day_grid[hi] - day_grid[lo];
    const double a = (day_grid[hi] - day) / h;
    const double b = (day - day_grid[lo]) / h;
    const double a3 = a * a * a - a;
    const double b3 = b * b * b - b;
    const double h2 = h * h;
    const double* y_lo = kernel_.values.data() + lo * values_per_day_node;
    const double* y_hi = kernel_.values.data() + hi * values_per_day_node;
    const double* d_lo = s.second_derivatives.values.data() + lo * values_per_day_node;
    const double* d_hi = s.second_derivatives.values.data() + hi * values_per_day_node;
    for (int i = 0; i < values_per_day_node; ++i) {
        s.seasonal[i] = spline_combine(a, b, a3, b3, h2, y_lo[i], y_hi[i], d_lo[i], d_hi[i]);
    }

    // Albedo step over the nodes 0 and 1: the slope's division by 1 - 0 and
    // the offset's subtraction of 0 leave their operands unchanged.
    const double* albedo0 = s.seasonal.data();
    const double* albedo1 = s.seasonal.data() + values_per_albedo_node;
    for (int i = 0; i < values_per_albedo_node; ++i) {
        s.albedo[i] = surface_albedo * (albedo1[i] - albedo0[i]) + albedo0[i];
    }

    // Column step over the retained ozone nodes.
    std::array<bool, level_count> unbuilt{};
    std::array<double, ozone_node_count> retained_ozone{};
    std::array<double, ozone_node_count> retained_kernels{};
    for (int w = 0; w < wavelength_node_count; ++w) {
        for (int l = 0; l < level_count; ++l) {
            int n = 0;
            for (int o = 0; o < ozone_node_count; ++o) {
                const double value = s.albedo[(w * ozone_node_count + o) * level_count + l];
                if (value < missing_value_limit) {
                    retained_ozone[n] = ozone_grid[o];
                    retained_kernels[n] = value;
                    ++n;
                }
            }
            if (n < 2) {
                unbuilt[l] = true;
                continue;
            }
            double coefficient = 0.0;
            interpolate_1d(s.state, n, n, linear_mode, record.ozone_column, retained_ozone.data(),
                           retained_kernels.data(), s.column[w * level_count + l], coefficient);
        }
    }

    // Wavelength step.
    std::array<double, wavelength_node_count> values{};
    std::array<double, wavelength_node_count> y2{};
    std::array<double, wavelength_node_count> work{};
    for (int l = 0; l < level_count; ++l) {
        if (unbuilt[l]) {
            profile[l] = missing_fill_value;
            continue;
        }
        for (int w = 0; w < wavelength_node_count; ++w) values[w] = s.column[w * level_count + l];
        spline_setup(wavelength_grid.data(), values.data(), wavelength_node_count, work.data(),
                     y2.data());
        spline_eval(wavelength_grid.data(), values.data(), y2.data(), wavelength_node_count,
                    parameters_.wavelength, profile[l]);
    }
}

}  // namespace o3avk
