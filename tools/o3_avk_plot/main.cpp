// o3_avk_plot [OUTPUT_FILE] [-o PICTURE.svg]: a picture of a run's kernels.
#include <cstdio>
#include <string>

#include "io/run_error.h"
#include "kernel_plot.h"
#include "tool_arguments.h"

int main(int argc, char** argv) {
    const auto files = o3avk::output::parse_tool_arguments(
        argc, argv, {"o3_avk_output.dat", "o3_avk_kernels.svg"},
        "usage: o3_avk_plot [OUTPUT_FILE] [-o PICTURE.svg]\n");
    if (!files) return 2;
    try {
        const std::string svg = o3avk::plot::kernel_plot_svg(files->input);
        // Written under a temporary name and renamed when complete.
        const std::string partial = files->output + ".partial";
        std::FILE* out = std::fopen(partial.c_str(), "wb");
        const bool written = out != nullptr && std::fwrite(svg.data(), 1, svg.size(), out) == svg.size();
        if (out == nullptr || std::fclose(out) != 0 || !written ||
            std::rename(partial.c_str(), files->output.c_str()) != 0) {
            std::remove(partial.c_str());
            std::fprintf(stderr, "o3_avk_plot: error: cannot write %s\n", files->output.c_str());
            return 1;
        }
    } catch (const o3avk::run_error& e) {
        std::fprintf(stderr, "o3_avk_plot: error: %s\n", e.what());
        return 1;
    }
    return 0;
}
