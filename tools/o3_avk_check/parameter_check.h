// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// The checks of the parameter file (input_file_o3_avk.dat): its value lines
// as read (an empty one shifts every later line, a decimal comma ends the
// value), the run's own range checks, and what the look-ups make of a
// latitude beyond the tables or a longitude the albedo maps wrap or clamp.
#include <optional>
#include <string>
#include <vector>

#include "report.h"
#include <o3avk/inputs.h>

namespace o3avk::check {

struct parameter_check {
    std::vector<finding> findings;
    std::optional<run_parameters> parameters;  // as a run reads them, unless it could not
};

// The file at `path`, its findings shown as `shown_name`; a file that cannot
// be opened throws run_error.
parameter_check check_parameters(const std::string& path, const std::string& shown_name);

}  // namespace o3avk::check
