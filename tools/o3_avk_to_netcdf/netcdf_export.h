// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// An o3_avk output file as a netCDF product (io/netcdf_layout.h): the CF
// time series of profiles for CDO, NCO and xarray, or the HARP product for
// harpcollocate and HARP's smoothing.
#include <optional>
#include <string>

#include <o3avk/export_layout.h>

namespace o3avk::export_nc {

struct export_options {
    std::string output_path = "o3_avk_output.dat";
    std::string netcdf_path = "o3_avk_output.nc";
    std::string station_name;  // empty: the name of the directory holding output_path
    std::string command_line;  // for the history attribute
    product kind = product::cf;
    // The measurement series to take exact times from; none: the one the
    // parameter file beside the output names, if it matches.
    std::optional<std::string> series_path;
};

// Throws run_error naming the output file and line, the series, or the
// netCDF file. Notes on standard error when the times are the output's
// rounded day numbers, when a cf series whose times do not strictly increase
// keeps a `record` dimension, and when a kernel beyond float32 makes the cf
// kernels float64.
void write_netcdf(const export_options& options);

// The arguments as a shell would take them back, for the history attribute.
std::string command_line_text(int argc, const char* const* argv);

}  // namespace o3avk::export_nc
