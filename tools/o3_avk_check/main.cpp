// SPDX-License-Identifier: BSD-3-Clause
// o3_avk_check [DIR] [--station] [--strict] [-q]: checks the inputs of a run without writing.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <o3avk/command_line.h>
#include "input_check.h"
#include <o3avk/errors.h>
#include "replace_file.h"
#include "tool_edge.h"

namespace {

// Parses the command line into check options, runs the checks on one directory and turns the
// findings into text and an exit status. All of main's work happens inside the function passed to
// run_guarded, in a fixed order: options, gap mode, tests of the directory, checks, output,
// status. The three counts by severity are taken once in main and serve both the summary line
// built by findings_text and the exit status.
const o3avk::command check_command{
    "o3_avk_check", "[DIR] [--station [--gaps=skip|legacy]] [--strict] [-q]",
    "Checks the parameter file, the measurement series, the 18 band tables and the 12 albedo\n"
    "maps in DIR (default: the working directory) without changing or creating any file.\n",
    "Exit status: 0 no errors (with --strict: no errors or warnings), 1 errors found (with\n"
    "--strict: errors or warnings) or the findings could not be written, 2 usage error,\n"
    "128+n stopped by signal n.\n",
    1};

const std::string station_description =
    "check only the two band tables the station's latitude needs, and\n"
    "report what the table's gaps do to the station's kernels: with gaps\n"
    "skipped (the default) how many of the series' records (computed as\n"
    "the run computes them; a sample of the year where it holds none) have\n"
    "no kernel or levels written as missing, per month, and why";
const std::string gaps_description = "the run's treatment of gaps (" + o3avk::gap_mode_names_text() +
                                     ", as o3_avk's --gaps);\n"
                                     "legacy reports where filled entries reach the kernels unmarked";
const std::string strict_description =
    "warnings make the exit status 1 as errors do, so that\n"
    "'o3_avk_check --strict && o3_avk' stops on a doubtful input";

// The findings and the summary, for standard output.
std::string findings_text(const std::vector<o3avk::check::finding>& findings, bool quiet, const long (&counts)[3]) {
    std::string text;
    for (const auto& f : findings) {
        // Quiet drops notes from the listing only: the counts come from the full list, so the
        // summary still gives the number of notes left out.
        if (quiet && f.severity == o3avk::check::level::note) continue;
        text += o3avk::check::format_finding(f) + "\n";
    }
    // The fixed words take about 41 characters and three 64-bit counts at most 19 digits each, so
    // the line stays under 100 characters.
    char summary[160];
    std::snprintf(summary, sizeof summary, "o3_avk_check: %ld error%s, %ld warning%s, %ld note%s\n", counts[0],
                  counts[0] == 1 ? "" : "s", counts[1], counts[1] == 1 ? "" : "s", counts[2], counts[2] == 1 ? "" : "s");
    return text + summary;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace o3avk;
    return run_guarded(check_command, [&] {
        check::check_options options;
        bool quiet = false;
        bool strict = false;
        // Stays empty unless --gaps is given, in which case the default mode in the options is
        // kept.
        std::optional<std::string> gaps;
        std::vector<std::string> operands;
        // A status returned here ends the program at once; otherwise the parser has filled the
        // variables above through the pointers, --station going straight into the options.
        if (const auto status = parse_command_line(argc, argv, check_command,
                                                         {{.long_name = "station",
                                                           .flag = &options.station_only,
                                                           .description = station_description},
                                                          {.long_name = "gaps",
                                                           .value = &gaps,
                                                           .argument = "MODE",
                                                           .description = gaps_description},
                                                          {.long_name = "strict",
                                                           .flag = &strict,
                                                           .description = strict_description},
                                                          {.short_name = 'q',
                                                           .long_name = "quiet",
                                                           .flag = &quiet,
                                                           .description = "leave out the notes"}},
                                                         operands)) {
            return *status;
        }
        if (gaps) {
            const auto mode = parse_gap_mode(*gaps);
            // An unknown mode is a usage error, reported before the directory is looked at.
            if (!mode) return usage_error(check_command, gap_mode_usage_error(*gaps));
            options.gaps = *mode;
        }
        if (!operands.empty()) options.directory = operands[0];
        // This test comes before the one for a directory, which would take "-" for an ordinary
        // name.
        if (options.directory == "-") {
            throw run_error(failure_kind::input, "-", 0,
                            "the checker reads the input files of a directory, not standard input");
        }
        if (!check::is_directory(options.directory)) {
            report(diagnostic_severity::error, options.directory + ": not a directory that exists");
            return exit_failure;
        }
        const std::vector<check::finding> findings = naming_memory_shortage(
            options.directory, "checking its inputs",
            [&] { return check::check_inputs(options); });
        // Indexed by the level enum: 0 errors, 1 warnings, 2 notes. A further level would need a
        // longer array here and in findings_text, and a name in format_finding.
        long counts[3] = {0, 0, 0};
        for (const auto& f : findings) ++counts[static_cast<int>(f.severity)];
        write_text("-", findings_text(findings, quiet, counts));
        // With no errors and two warnings the status is success, but failure under --strict; notes
        // alone do not fail a run.
        const bool failed = counts[0] > 0 || (strict && counts[1] > 0);
        return failed ? exit_failure : exit_ok;
    });
}
