#pragma once
// What a run prepares before its records, for callers without a working
// directory of their own (the checker, the Python module): the checked and
// clamped parameters, the station's kernel table and its albedo per month.
#include <memory>
#include <string>

#include "albedo/albedo_climatology.h"
#include "io/run_parameters.h"
#include "tables/site_kernel.h"

namespace o3avk {

struct station_tables {
    run_parameters parameters;  // latitude and longitude clamped
    gap_mode gaps = default_gap_mode;
    site_kernel kernel;
    monthly_albedo albedo{};
    table_gap_counts gap_counts;  // what of the kernel table is missing
};

// The parameter file of `directory` (a prefix: empty, or ending in '/'),
// which must exist. Throws run_error.
run_parameters read_station_parameters(const std::string& directory);

// Checks and clamps `parameters` as a run does, then builds the station's
// tables from the band tables and albedo maps under `directory`, reading them
// as a run reads them but opening only files that exist (nothing is
// created). Throws run_error: a failed range check (naming the parameter
// file and line), a latitude that selects no band, a missing or damaged file.
std::unique_ptr<station_tables> prepare_station(run_parameters parameters, const std::string& directory,
                                                gap_mode gaps);

}  // namespace o3avk
