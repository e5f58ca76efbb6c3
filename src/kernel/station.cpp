// SPDX-License-Identifier: BSD-3-Clause
#include "kernel/station.h"

#include "edge/run_error.h"
#include "input/text_input.h"
#include "numerics/interpolate_1d.h"

namespace o3avk {

// Turns run parameters into the tables of one station. The overload taking a directory checks the
// ranges, then passes file-backed readers and a fresh state to the overload taking readers, which
// clamps the position, picks the band and builds kernel, then albedo. Both builds share one
// interpolation state, so the second starts from the interval the first left.
table_readers files_in_turn(const input_location& where) {
    // Both lambdas hold their own copy of `where`, so the readers outlive the argument; the empty
    // third member leaves kernel_ready unset.
    return {[where](int band_index) {
                auto pair = std::make_unique<band_pair>();
                load_band_pair(band_index, *pair, where);
                return pair;
            },
            [where](double latitude, double longitude, interpolation_state& state) {
                return build_monthly_albedo(latitude, longitude, state, where);
            },
            {}};
}

std::unique_ptr<station_tables> prepare_station(const run_parameters& as_read, gap_mode gaps,
                                                const table_readers& readers, interpolation_state& state,
                                                const std::string& parameter_file) {
    auto station = std::make_unique<station_tables>();
    run_parameters& p = station->parameters;
    p = as_read;
    station->gaps = gaps;
    p.station_latitude = clamp_latitude(p.latitude_as_read);
    const int band = find_band_index(p.station_latitude);
    if (band == 0)
        throw run_error(failure_kind::parameter, parameter_file, latitude_line,
                        "the latitude selects no latitude band");
    p.station_longitude = clamp_longitude(p.longitude_as_read);
    // The band pair belongs to a temporary and is freed when this statement ends, before the
    // albedo is read.
    station->gap_counts = build_site_kernel(*readers.bands(band), p.station_latitude, state, station->kernel, gaps);
    // Calling an empty std::function throws, hence the test. The callback sees the albedo still at
    // its initial value.
    if (readers.kernel_ready) readers.kernel_ready(*station);
    station->albedo = readers.albedo(p.station_latitude, p.station_longitude, state);
    return station;
}

run_parameters read_station_parameters(const std::string& directory) {
    text_input input(directory + parameter_file_name);
    return read_run_parameters(input);
}

std::unique_ptr<station_tables> prepare_station(const run_parameters& as_read, const std::string& directory,
                                                gap_mode gaps) {
    const std::string parameter_file = directory + parameter_file_name;
    // The other overload clamps without checking, so out-of-range values have to be stopped here.
    if (const range_check check = check_run_parameters(as_read); check != range_check::passed) {
        throw run_error(failure_kind::parameter, parameter_file, check_line(check), check_finding(check, as_read));
    }
    interpolation_state state;
    return prepare_station(as_read, gaps, files_in_turn({directory}), state, parameter_file);
}

}  // namespace o3avk
