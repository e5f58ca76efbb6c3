// o3_avk_plot [OUTPUT_FILE] [-o PICTURE.svg]: a picture of a run's kernels.
#include <cstdio>
#include <string>

#include "io/run_error.h"
#include "kernel_plot.h"

int main(int argc, char** argv) {
    std::string input = "o3_avk_output.dat", picture = "o3_avk_kernels.svg";
    bool input_given = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-o" && i + 1 < argc) {
            picture = argv[++i];
        } else if (!arg.empty() && arg[0] != '-' && !input_given) {
            input = arg;
            input_given = true;
        } else {
            std::fputs("usage: o3_avk_plot [OUTPUT_FILE] [-o PICTURE.svg]\n", stderr);
            return 2;
        }
    }
    try {
        const std::string svg = o3avk::plot::kernel_plot_svg(input);
        std::FILE* out = std::fopen(picture.c_str(), "wb");
        if (out == nullptr || std::fwrite(svg.data(), 1, svg.size(), out) != svg.size() || std::fclose(out) != 0) {
            std::fprintf(stderr, "o3_avk_plot: error: cannot write %s\n", picture.c_str());
            return 1;
        }
    } catch (const o3avk::run_error& e) {
        std::fprintf(stderr, "o3_avk_plot: error: %s\n", e.what());
        return 1;
    }
    return 0;
}
