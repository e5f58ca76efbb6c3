// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// Checks of every input a run in a directory could read, without opening any
// file for writing: the layout the program assumes, and damage its forgiving
// reading would let through silently (a data line one number short shifts
// every later entry of a band table; a slash leaves last month's albedo).
// Each kind of file has its own check, which this header offers too.
#include <string>
#include <vector>

#include "albedo_map_check.h"
#include "band_table_check.h"
#include "report.h"
#include "series_check.h"
#include <o3avk/kernel_values.h>

namespace o3avk::check {

struct check_options {
    std::string directory = ".";
    bool station_only = false;  // only the two bands and twelve maps the station needs
    gap_mode gaps = default_gap_mode;  // the run's --gaps, for what --station reports
};

// The findings on the files of the directory, those of one file together in
// the order a run reads the files; within a file, the whole-file findings
// first, then by line.
std::vector<finding> check_inputs(const check_options& options);

// Whether `path` names a directory that exists (check_inputs needs one).
bool is_directory(const std::string& path);

}  // namespace o3avk::check
