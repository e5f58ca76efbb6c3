#include "kernel/station.h"

#include "io/run_error.h"
#include "io/text_input.h"
#include "numerics/interpolate_1d.h"
#include "tables/band_table.h"

namespace o3avk {

run_parameters read_station_parameters(const std::string& directory) {
    text_input input(directory + parameter_file_name, text_input::existing_file{});
    return read_run_parameters(input);
}

std::unique_ptr<station_tables> prepare_station(run_parameters p, const std::string& directory) {
    const std::string parameter_file = directory + parameter_file_name;
    if (const range_check check = check_run_parameters(p); check != range_check::passed) {
        throw run_error(parameter_file, check_line(check), check_finding(check, p));
    }
    p.station_latitude = clamp_latitude(p.latitude_as_read);
    const int band = find_band_index(p.station_latitude);
    if (band == 0) throw run_error(parameter_file, latitude_line, "the latitude selects no latitude band");
    p.station_longitude = clamp_longitude(p.longitude_as_read);

    auto station = std::make_unique<station_tables>();
    station->parameters = p;
    interpolation_state state;
    {
        const auto bands = std::make_unique<band_pair>();
        bands->band_pair_latitudes = {band_centre(band), band_centre(band + 1)};
        text_input lower(directory + band_table_file_name(band), text_input::existing_file{});
        text_input upper(directory + band_table_file_name(band + 1), text_input::existing_file{});
        read_band_table(lower, bands->lower);
        read_band_table(upper, bands->upper);
        build_site_kernel(*bands, p.station_latitude, state, station->kernel);
    }
    // One map buffer, read in turn: a slash keeps last month's cells.
    const albedo_map_axes axes;
    const auto map = std::make_unique<albedo_map>();
    for (int m = 1; m <= month_count; ++m) {
        text_input input(directory + albedo_file_name(m), text_input::existing_file{});
        read_albedo_map(input, *map);
        station->albedo[m - 1] = map_albedo_at_station(*map, axes, p.station_latitude, p.station_longitude, state);
    }
    return station;
}

}  // namespace o3avk
