// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// What a station's table gaps do to its kernels (--station). With
// --gaps=legacy the day spline runs through every day node, fills included,
// so a fill pulls the spline far off in the neighbouring months, and the
// column step drops only values of 997 and more, so what is pulled below
// that passes as a kernel value; an entry missing in one band only mixes that
// band's placeholder numbers into the latitude interpolation. With gaps
// skipped (the default) neither happens, and records whose day the table
// lacks have levels written as missing instead: the report says how many of
// the series' records, per month, and why.
#include <string>
#include <vector>

#include "report.h"
#include <o3avk/inputs.h>
#include <o3avk/kernel_values.h>

namespace o3avk::check {

// The station's kernel table and albedo, built from the files under
// `directory` (a prefix ending in '/', or empty) as a run builds them, then
// the records of the series counted as a run counts them (by the same
// computation), or where the series holds none, records sampled over the
// year and the ozone range. Findings go to
// `shown_name`. Assumes the station's files were checked without error.
std::vector<finding> check_station_kernels(const run_parameters& parameters, const std::string& directory,
                                           const std::string& shown_name, gap_mode gaps);

}  // namespace o3avk::check
