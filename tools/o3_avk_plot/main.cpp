// SPDX-License-Identifier: BSD-3-Clause
// o3_avk_plot [OUTPUT_FILE] [-o PICTURE.svg]: a picture of a run's kernels.
#include <string>
#include <vector>

#include <o3avk/command_line.h>
#include <o3avk/errors.h>
#include "kernel_plot.h"
#include "replace_file.h"

namespace {

constexpr o3avk::tool::command plot_command{
    "o3_avk_plot", "[OUTPUT_FILE] [-o PICTURE.svg | -o -]",
    "Draws the kernels of an o3_avk output file (default o3_avk_output.dat) as an SVG picture:\n"
    "the kernel profiles (one monthly mean per month when the series covers three months or\n"
    "more, otherwise up to 12 records spread over the series) and every level against time.\n"
    "  -o, --output=FILE  the picture (default o3_avk_kernels.svg); - for standard output\n"
    "  -h, --help         this text\n"
    "      --version      the version\n"
    "Exit status: 0 written, 1 the input could not be read or the picture not written, 2 usage error.\n",
    1};

}  // namespace

int main(int argc, char** argv) {
    using namespace o3avk;
    std::optional<std::string> given_picture;
    std::vector<std::string> operands;
    if (const auto status = tool::parse_command_line(argc, argv, plot_command, {{'o', "output", &given_picture}}, operands)) {
        return *status;
    }
    const std::string picture = given_picture.value_or("o3_avk_kernels.svg");
    const std::string input = operands.empty() ? "o3_avk_output.dat" : operands[0];
    try {
        if (picture != "-") tool::check_target_path(picture);
        tool::write_text(picture, plot::kernel_plot_svg(input));
    } catch (const run_error& e) {
        tool::report_error(plot_command, e.what());
        return tool::exit_failure;
    }
    return tool::exit_ok;
}
