// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// Checks of every input a run in a directory could read, without opening any
// file for writing: the layout the program assumes, and damage its forgiving
// reading would let through silently (a data line one number short shifts
// every later entry of a band table; a slash leaves last month's albedo).
#include <string>
#include <vector>

#include <o3avk/kernel_values.h>

namespace o3avk {

class text_input;

}  // namespace o3avk

namespace o3avk::check {

enum class level { error, warning, note };

struct finding {
    std::string file;
    long line = 0;  // 0: the file as a whole
    level severity = level::note;
    std::string message;
};

struct check_options {
    std::string directory = ".";
    bool station_only = false;  // only the two bands and twelve maps the station needs
    gap_mode gaps = default_gap_mode;  // the run's --gaps, for what --station reports
};

std::vector<finding> check_inputs(const check_options& options);

// Whether `path` names a directory that exists (check_inputs needs one).
bool is_directory(const std::string& path);

// "FILE:LINE: level: message", or "FILE: level: message" for the whole file.
std::string format_finding(const finding& f);

// Findings of one kind of file, read as a run reads it, given its name. The
// series is read twice, from two inputs of the same file: for its records,
// then line by line.
std::vector<finding> check_band_table(const std::string& name, text_input& input);
std::vector<finding> check_albedo_map(const std::string& name, text_input& input);
std::vector<finding> check_series(const std::string& name, text_input& records, text_input& lines);

// The same, given its text.
std::vector<finding> check_band_table(const std::string& name, const std::string& text);
std::vector<finding> check_albedo_map(const std::string& name, const std::string& text);
std::vector<finding> check_series(const std::string& name, const std::string& text);

}  // namespace o3avk::check
