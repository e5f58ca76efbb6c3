// SPDX-License-Identifier: BSD-3-Clause
// o3_avk_check [DIR] [--station] [--strict] [-q]: checks the inputs of a run without writing.
#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include <o3avk/command_line.h>
#include "input_check.h"

namespace {

constexpr o3avk::tool::command check_command{
    "o3_avk_check", "[DIR] [--station [--gaps=skip|legacy]] [--strict] [-q]",
    "Checks the parameter file, the measurement series, the 18 band tables and the 12 albedo\n"
    "maps in DIR (default: the working directory) without changing or creating any file.\n"
    "      --station    check only the two band tables the station's latitude needs, and\n"
    "                   report what the table's gaps do to the station's kernels: with gaps\n"
    "                   skipped (the default) how many records have levels written as missing,\n"
    "                   per month, and why\n"
    "      --gaps=MODE  the run's treatment of gaps (skip or legacy, as o3_avk's --gaps);\n"
    "                   legacy reports where filled entries reach the kernels unmarked\n"
    "      --strict     warnings make the exit status 1 as errors do, so that\n"
    "                   'o3_avk_check --strict && o3_avk' stops on a doubtful input\n"
    "  -q, --quiet      leave out the notes\n"
    "  -h, --help       this text\n"
    "      --version    the version\n"
    "Exit status: 0 no errors (with --strict: no errors or warnings), 1 errors found (with\n"
    "--strict: errors or warnings), 2 usage error.\n",
    1};

}  // namespace

int main(int argc, char** argv) {
    using namespace o3avk;
    check::check_options options;
    bool quiet = false;
    bool strict = false;
    std::optional<std::string> gaps;
    std::vector<std::string> operands;
    if (const auto status = tool::parse_command_line(argc, argv, check_command,
                                                     {{0, "station", nullptr, &options.station_only},
                                                      {0, "gaps", &gaps, nullptr},
                                                      {0, "strict", nullptr, &strict},
                                                      {'q', "quiet", nullptr, &quiet}},
                                                     operands)) {
        return *status;
    }
    if (gaps) {
        const auto mode = parse_gap_mode(*gaps);
        if (!mode) return tool::usage_error(check_command, "--gaps takes skip or legacy, not '" + *gaps + "'");
        options.gaps = *mode;
    }
    if (!operands.empty()) options.directory = operands[0];
    if (!check::is_directory(options.directory)) {
        tool::report_error(check_command, options.directory + ": not a directory that exists");
        return tool::exit_failure;
    }
    std::vector<check::finding> findings;
    try {
        findings = check::check_inputs(options);
    } catch (const std::bad_alloc&) {
        tool::report_error(check_command, "out of memory");
        return tool::exit_failure;
    }
    long counts[3] = {0, 0, 0};
    for (const auto& f : findings) {
        ++counts[static_cast<int>(f.severity)];
        if (quiet && f.severity == check::level::note) continue;
        std::puts(check::format_finding(f).c_str());
    }
    std::printf("o3_avk_check: %ld error%s, %ld warning%s, %ld note%s\n", counts[0], counts[0] == 1 ? "" : "s",
                counts[1], counts[1] == 1 ? "" : "s", counts[2], counts[2] == 1 ? "" : "s");
    if (std::fflush(stdout) != 0) return tool::exit_failure;
    const bool failed = counts[0] > 0 || (strict && counts[1] > 0);
    return failed ? tool::exit_failure : tool::exit_ok;
}
