// SPDX-License-Identifier: BSD-3-Clause
// o3_avk_plot [OUTPUT_FILE] [-o PICTURE.svg]: a picture of a run's kernels.
#include <string>
#include <vector>

#include <o3avk/command_line.h>
#include <o3avk/errors.h>
#include <o3avk/output_reader.h>
#include "kernel_plot.h"
#include "replace_file.h"
#include "tool_edge.h"

namespace {

// The default file names in this text and in the option's description are repeated as literals in
// main, so change them together.
const o3avk::command plot_command{
    "o3_avk_plot", "[OUTPUT_FILE] [-o PICTURE.svg | -o -]",
    "Draws the kernels of an o3_avk output file (default o3_avk_output.dat; - for standard input)\n"
    "as an SVG picture: the kernel profiles (one monthly mean per month when the series covers\n"
    "three months or more, otherwise up to 12 records spread over the series) and every level\n"
    "against time.\n",
    "Exit status: 0 written, 1 the input could not be read or the picture not written (an earlier\n"
    "picture stays as it was), 2 usage error, 128+n stopped by signal n (the same).\n",
    1};

}  // namespace

// The lambda's return value is the exit status. main catches nothing itself: a run_error from
// kernel_plot_svg leaves the lambda and reaches run_guarded.
int main(int argc, char** argv) {
    using namespace o3avk;
    return run_guarded(plot_command, [&] {
        std::optional<std::string> given_picture;
        std::vector<std::string> operands;
        // A status here ends the run before any file is touched; an empty result means carry on,
        // with given_picture set only if -o was given.
        if (const auto status =
                parse_command_line(argc, argv, plot_command,
                                         {{.short_name = 'o',
                                           .long_name = "output",
                                           .value = &given_picture,
                                           .argument = "FILE",
                                           .description = "the picture (default o3_avk_kernels.svg); - for standard output"}},
                                         operands)) {
            return *status;
        }
        const std::string picture = given_picture.value_or("o3_avk_kernels.svg");
        const std::string input = operands.empty() ? "o3_avk_output.dat" : operands[0];
        // What is wrong with the input first, then where the picture goes.
        require_readable(input);
        // Standard output has no path to check. For a file, a bad target is found before the time
        // is spent on drawing.
        if (picture != "-") check_target_path(picture);
        // The whole picture is built in memory before write_text is called, so a failure while
        // reading or drawing leaves an earlier picture as it was.
        const std::string svg =
            naming_memory_shortage(input, "drawing its picture", [&] { return plot::kernel_plot_svg(input); });
        write_text(picture, svg);
        return exit_ok;
    });
}
