#pragma once
// An o3_avk output file as a CF-1.8 netCDF-4 file: the kernels for archives
// and for Python (xarray), with missing values as _FillValue.
#include <string>

namespace o3avk::export_nc {

// Throws run_error naming the output file and line, or the netCDF file.
void write_netcdf(const std::string& output_path, const std::string& netcdf_path);

// Days from 1970-01-01 00:00 UTC to day `day_number` of `year`, where day 1.0
// is 1 January 00:00 UTC (proleptic Gregorian calendar).
double days_since_1970(int year, double day_number);

}  // namespace o3avk::export_nc
