// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// A self-contained SVG picture of an o3_avk output file, titled with the
// station and the run's gap mode: kernel profiles (value against altitude)
// for up to 12 records or the monthly means, and the whole series as a colour
// picture (record against altitude) that tells records without a kernel from
// times without records.
#include <string>

namespace o3avk::plot {

// Reads the output file and returns the SVG text. Throws run_error.
std::string kernel_plot_svg(const std::string& output_path);

}  // namespace o3avk::plot
