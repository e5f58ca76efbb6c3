// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// The station's preparation before its records, one for every caller (the
// run, the checker, the Python module): the parameters as read, clamped, the
// bands chosen, the band pair reduced to the station's kernel table and the
// albedo of each month built.
#include <functional>
#include <memory>
#include <string>

#include "albedo/albedo_climatology.h"
#include "input/run_parameters.h"
#include "tables/band_table.h"
#include "tables/site_kernel.h"

namespace o3avk {

struct station_tables {
    // latitude_as_read and longitude_as_read as the parameter file gives
    // them; station_latitude and station_longitude clamped, as the tables
    // and the albedo maps are read at.
    run_parameters parameters;
    gap_mode gaps = default_gap_mode;
    site_kernel kernel;
    monthly_albedo albedo{};
    table_gap_counts gap_counts;  // what of the kernel table is missing
};

// Where the band tables and the albedo maps come from.
struct table_readers {
    std::function<std::unique_ptr<band_pair>(int band_index)> bands;
    std::function<monthly_albedo(double station_latitude, double station_longitude, interpolation_state& state)>
        albedo;
    // When set: called once the station's kernel is built, before its albedo
    // is read, so that work on the kernel can go on while maps are read.
    std::function<void(const station_tables& station)> kernel_ready;
};
// The files under `where`, read in turn.
table_readers files_in_turn(const input_location& where);

// Clamps the position of `as_read` (whose range checks have passed), chooses
// the band pair and builds the station's tables from `readers`, in that
// order, all interpolations through `state`. Throws run_error naming
// `parameter_file` for a latitude that selects no band, and whatever the
// readers throw.
std::unique_ptr<station_tables> prepare_station(const run_parameters& as_read, gap_mode gaps,
                                                const table_readers& readers, interpolation_state& state,
                                                const std::string& parameter_file);

// The parameter file of `directory` (a prefix: empty, or ending in '/'),
// which must exist. Throws run_error.
run_parameters read_station_parameters(const std::string& directory);

// For callers without a working directory of their own: the range checks
// (a failure names the parameter file and line), then prepare_station from
// the files under `directory`.
std::unique_ptr<station_tables> prepare_station(const run_parameters& as_read, const std::string& directory,
                                                gap_mode gaps);

}  // namespace o3avk
