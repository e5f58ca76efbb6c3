#pragma once
// An o3_avk output file as a netCDF-4 file following CF-1.8 for one station's
// time series (featureType timeSeries): the kernels for archives, for CDO and
// NCO, and for Python (xarray), with missing values as _FillValue.
#include <string>

namespace o3avk::export_nc {

struct export_options {
    std::string output_path = "o3_avk_output.dat";
    std::string netcdf_path = "o3_avk_output.nc";
    std::string station_name;  // empty: the name of the directory holding output_path
    std::string command_line;  // for the history attribute
};

// Throws run_error naming the output file and line, or the netCDF file. A
// series whose times do not strictly increase keeps a `record` dimension, and
// says so on standard error.
void write_netcdf(const export_options& options);

// Days from 1970-01-01 00:00 UTC to day `day_number` of `year`, where day 1.0
// is 1 January 00:00 UTC (proleptic Gregorian calendar).
double days_since_1970(int year, double day_number);

// The arguments as a shell would take them back, for the history attribute.
std::string command_line_text(int argc, const char* const* argv);

// The station name the export uses when none is given.
std::string default_station_name(const std::string& output_path);

}  // namespace o3avk::export_nc
