// o3_avk_check [DIR] [--station]: checks the inputs of a run without writing.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "input_check.h"

namespace {
constexpr int exit_usage = 2;
constexpr char usage[] =
    "usage: o3_avk_check [DIR] [--station]\n"
    "Checks the parameter file, the measurement series, the 18 band tables and the 12 albedo\n"
    "maps in DIR (default: the working directory) without changing or creating any file.\n"
    "--station checks only the two band tables the station's latitude needs.\n"
    "Exit status: 0 no errors, 1 errors found, 2 usage error.\n";
}  // namespace

int main(int argc, char** argv) {
    o3avk::check::check_options options;
    bool directory_given = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help") {
            std::fputs(usage, stdout);
            return 0;
        }
        if (arg == "--station") {
            options.station_only = true;
        } else if (!arg.empty() && arg[0] != '-' && !directory_given) {
            options.directory = arg;
            directory_given = true;
        } else {
            std::fputs(usage, stderr);
            return exit_usage;
        }
    }
    std::vector<o3avk::check::finding> findings;
    try {
        findings = o3avk::check::check_inputs(options);
    } catch (const std::bad_alloc&) {
        std::fputs("o3_avk_check: error: out of memory\n", stderr);
        return 1;
    }
    long counts[3] = {0, 0, 0};
    for (const auto& f : findings) {
        std::puts(o3avk::check::format_finding(f).c_str());
        ++counts[static_cast<int>(f.severity)];
    }
    std::printf("o3_avk_check: %ld error%s, %ld warning%s, %ld note%s\n", counts[0], counts[0] == 1 ? "" : "s",
                counts[1], counts[1] == 1 ? "" : "s", counts[2], counts[2] == 1 ? "" : "s");
    return counts[0] > 0 ? 1 : 0;
}
