// SPDX-License-Identifier: BSD-3-Clause
// o3_avk: ozone total-column averaging kernels for one station and wavelength.
#include <cstdio>
#include <malloc.h>

#include <optional>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "driver/run.h"
#include "driver/station_network.h"
#include "threads/task_runner.h"
#include "edge/diagnostics.h"
#include "input/measurement_series.h"
#include "edge/process_guard.h"
#include "files/scratch_file.h"
#include "input/run_parameters.h"
#include "tables/band_table.h"
#include "tables/gap_text.h"

namespace {

using o3avk::diagnostic_number;

// A --gaps value that names no treatment, refused where it stands.
std::optional<std::string> unknown_gap_mode(const std::string& value) {
    if (o3avk::parse_gap_mode(value)) return std::nullopt;
    return o3avk::gap_mode_usage_error(value);
}

const std::string gaps_description =
    "how the values the tables cannot give are treated:\n"
    "skip (the default): such a value never enters an\n"
    "interpolation; at every latitude an entry missing in one\n"
    "latitude band (by its column, or 999 at all 60 levels)\n"
    "takes the other band's kernel, one missing in both is 999,\n"
    "a level only one band has is missing, the day spline runs\n"
    "only over consecutive months the table has, and the albedo\n"
    "line needs both albedo nodes; a kernel value that cannot be\n"
    "built is written as 999\n"
    "legacy: the earlier treatment, byte for byte: missing\n"
    "entries and 999 fills enter the interpolations, and the\n"
    "latitude step fills or copies by hemisphere (for\n"
    "reproducing stored outputs)";

// Every program has a command; the numbers in its help are the run's own.
const o3avk::command o3_avk_command{
    "o3_avk", "[-q] [--gaps=skip|legacy] [DIR]... | --help | --version",
    "Run in the directory that holds input_file_o3_avk.dat, the measurement file it names,\n"
    "o3_avk_lat_01.dat .. o3_avk_lat_18.dat and albedo_01_494nm.dat .. albedo_12_494nm.dat.\n"
    "Writes o3_avk_output.dat there and two progress lines per record to standard output;\n"
    "no other file is ever created (a missing input is an error naming the directory).\n"
    "With DIR operands, one run per station directory, as if made inside each, the\n"
    "stations sharing the threads: their progress lines in the order of the operands,\n"
    "each station's together; every line on standard error begins with 'DIR: '; a\n"
    "failing station never stops the others, and after the last the failed ones are\n"
    "named in one line.\n",
    "A value line of the parameter file that gives no value (a comma, a slash or r*\n"
    "before any) is an error. The fixed albedo (line " + diagnostic_number(o3avk::fixed_albedo_line) +
        ") must lie in " + diagnostic_number(o3avk::fixed_albedo_min) + "-" +
        diagnostic_number(o3avk::fixed_albedo_max) + " for every\n"
    "albedo switch but " + diagnostic_number(o3avk::climatology_albedo_source) +
        "; a longitude beyond -180..180 is wrapped (354.3 is -5.7) for\n"
    "the albedo maps.\n"
    "After a successful run, notes on standard error say what the run met that the\n"
    "output does not: gaps in the station's table (what each --gaps did with them), a\n"
    "series without records, records with a day outside " + diagnostic_number(o3avk::plausible_day_first) +
        " to below " + diagnostic_number(o3avk::plausible_day_end) + " or a column\n"
    "outside " + diagnostic_number(o3avk::plausible_column_low) + "-" +
        diagnostic_number(o3avk::plausible_column_high) + " DU (written as computed), records beyond the " +
        diagnostic_number(o3avk::series_capacity) + " read, a last\n"
    "record the file cuts short (not read), a latitude beyond the band tables (" +
        o3avk::latitude_text(o3avk::southernmost_band_centre) + " to\n"
    "below " + o3avk::latitude_text(o3avk::northern_clamp_limit) + ", taken as " +
        o3avk::latitude_text(o3avk::latitude_clamp_low) + " or " +
        o3avk::latitude_text(o3avk::latitude_clamp_high) + "). Otherwise standard error stays empty.\n"
    "Environment: " + std::string(o3avk::threads_variable) +
        ", the number of threads (default: the cores available).\n"
    "Exit status: 0 done, 1 an input or output failure or a parameter out of range\n"
    "(with DIR operands: in any station), 2 usage error (before any station is run),\n"
    "128+n stopped by signal n.\n",
    // Every operand is collected, so that the first one is named.
    static_cast<std::size_t>(-1)};

}  // namespace

int main(int argc, char** argv) {
    // Before anything is opened: a closed standard stream must not become a
    // file, a file-size limit makes the write fail with a message instead of
    // killing the process, and a stop signal removes the unfinished output.
    o3avk::start_program("o3_avk");
    std::optional<std::string> gaps_text;
    bool quiet = false;
    std::vector<std::string> operands;
    if (const auto status = o3avk::parse_command_line(
            argc, argv, o3_avk_command,
            {{.short_name = 'q',
              .long_name = "quiet",
              .flag = &quiet,
              .description = "no progress lines on standard output (the output file,\n"
                             "the notes and the exit status stay as they are)"},
             {.long_name = "gaps",
              .value = &gaps_text,
              .check = unknown_gap_mode,
              .argument = "MODE",
              .description = gaps_description}},
            operands)) {
        return *status;
    }
    for (const std::string& operand : operands) {
        if (o3avk::names_no_directory(operand)) {
            return o3avk::usage_error(o3_avk_command, "an empty operand names no station directory");
        }
    }
    const o3avk::gap_mode gaps = gaps_text ? *o3avk::parse_gap_mode(*gaps_text) : o3avk::default_gap_mode;
    const std::optional<int> threads = o3avk::thread_count_setting();
    if (!threads) {
        o3avk::report(o3avk::diagnostic_severity::error, o3avk::thread_count_setting_error());
        return o3avk::exit_usage;
    }
    // One heap for every thread: a thread that allocates would otherwise
    // reserve an arena of address space of its own, and under an
    // address-space limit the threads that read the tables early would leave
    // too little for the run (the threads allocate little; the run's records
    // are formatted into buffers reserved beforehand).
    mallopt(M_ARENA_MAX, 1);
    o3avk::use_small_thread_stacks();
#ifdef O3AVK_STRAIGHTFORWARD
    const auto mode = o3avk::run_mode::straightforward;
    const int run_threads = 1;
#else
    const auto mode = o3avk::run_mode::fast;
    const int run_threads = *threads;
#endif
    if (operands.empty()) return o3avk::run_in_working_directory(mode, run_threads, gaps, quiet);
    return o3avk::run_stations(operands, mode, run_threads, gaps, quiet);
}
