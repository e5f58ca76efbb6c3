#include "driver/run.h"

#include <cstdio>
#include <memory>

#include "albedo/albedo_climatology.h"
#include "io/field_format.h"
#include "io/measurement_series.h"
#include "io/output_file.h"
#include "io/run_error.h"
#include "io/run_parameters.h"
#include "kernel/record_kernel.h"
#include "numerics/interpolate_1d.h"
#include "tables/band_table.h"
#include "tables/site_kernel.h"

namespace o3avk {

namespace {

constexpr int exit_input_output_failure = 1;

// Everything that passes between the phases, at fixed capacity.
struct run_objects {
    run_parameters parameters;
    measurement_series series;
    band_pair bands;
    site_kernel kernel;
    monthly_albedo albedo{};
    kernel_profile profile{};
    interpolation_state state;
};

const field_formatter& formatter_for(run_mode mode) {
    return mode == run_mode::fast ? fast_formatter : exact_formatter;
}

void write_records(run_objects& run, output_file& output, run_mode mode) {
    const field_formatter& format = formatter_for(mode);
    // Each mode sets up only what it uses.
    std::unique_ptr<record_kernel_engine> engine;
    std::unique_ptr<kernel_workspace> workspace;
    if (mode == run_mode::fast) {
        engine = std::make_unique<record_kernel_engine>(run.parameters, run.kernel, run.albedo);
    } else {
        workspace = std::make_unique<kernel_workspace>();
    }
    progress_console console(format);
    try {
        for (std::int32_t i = 0; i < run.series.record_count; ++i) {
            const measurement_record& record = run.series.records[i];
            if (engine) {
                engine->compute(record, run.profile);
            } else {
                compute_record_kernel(record, run.parameters, run.kernel, run.albedo, *workspace,
                                      run.state, run.profile);
            }
            const auto year = truncated_year(record.year);
            output.write_record_line(year, record.day_number, record.ozone_column, run.profile);
            console.report_progress(year, record.day_number);
        }
        output.close();
    } catch (const run_error&) {
        // The progress lines of the records before the failure still show.
        try {
            console.flush();
        } catch (const run_error&) {
        }
        throw;
    }
    console.flush();
}

int run_phases(run_mode mode) {
    const auto run = std::make_unique<run_objects>();
    run_parameters& p = run->parameters;
    p = read_run_parameters();
    read_measurement_series(trimmed_series_file_name(p), run->series);

    if (const char* message = check_run_parameters(p)) {
        std::printf(" %s\n", message);
        std::fflush(stdout);
        return 0;
    }

    p.station_latitude = clamp_latitude(p.latitude_as_read);
    const int band_index = find_band_index(p.station_latitude);
    if (band_index == 0) {
        throw run_error(parameter_file_name, 6, "the latitude selects no latitude band");
    }
    p.station_longitude = clamp_longitude(p.longitude_as_read);

    load_band_pair(band_index, run->bands);
    build_site_kernel(run->bands, p.station_latitude, run->state, run->kernel);
    run->albedo = build_monthly_albedo(p.station_latitude, p.station_longitude, run->state);

    output_file output(formatter_for(mode));
    output.write_output_header(p);
    write_records(*run, output, mode);
    return 0;
}

}  // namespace

int run_in_working_directory(run_mode mode) {
    try {
        return run_phases(mode);
    } catch (const run_error& error) {
        std::fflush(stdout);
        std::fprintf(stderr, "o3_avk: error: %s\n", error.what());
        return exit_input_output_failure;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "o3_avk: error: out of memory\n");
        return exit_input_output_failure;
    }
}

}  // namespace o3avk
