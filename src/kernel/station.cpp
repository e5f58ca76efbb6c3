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

std::unique_ptr<station_tables> prepare_station(run_parameters p, const std::string& directory, gap_mode gaps) {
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
    station->gaps = gaps;
    interpolation_state state;
    // Read as a run reads them, but nothing created.
    const input_location files{directory, false};
    {
        const auto bands = std::make_unique<band_pair>();
        load_band_pair(band, *bands, files);
        station->gap_counts = build_site_kernel(*bands, p.station_latitude, state, station->kernel, gaps);
    }
    station->albedo = build_monthly_albedo(p.station_latitude, p.station_longitude, state, 1, files);
    return station;
}

}  // namespace o3avk
