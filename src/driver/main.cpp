// SPDX-License-Identifier: BSD-3-Clause
// o3_avk: ozone total-column averaging kernels for one station and wavelength.
#include <cstdio>
#include <malloc.h>

#include <optional>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "driver/run.h"
#include "driver/task_runner.h"
#include "io/diagnostics.h"
#include "io/process_guard.h"

namespace {

constexpr char usage[] =
    "Run in the directory that holds input_file_o3_avk.dat, the measurement file it names,\n"
    "o3_avk_lat_01.dat .. o3_avk_lat_18.dat and albedo_01_494nm.dat .. albedo_12_494nm.dat.\n"
    "Writes o3_avk_output.dat there and two progress lines per record to standard output;\n"
    "no other file is ever created (a missing input is an error naming the directory).\n"
    "  --gaps=skip    (the default) a value the tables cannot give never enters an\n"
    "                 interpolation: at every latitude an entry missing in one latitude\n"
    "                 band (by its column, or 999 at all 60 levels) takes the other\n"
    "                 band's kernel, one missing in both is 999, a level only one band\n"
    "                 has is missing, the day spline runs only over consecutive months\n"
    "                 the table has, and the albedo line needs both albedo nodes; a\n"
    "                 kernel value that cannot be built is written as 999\n"
    "  --gaps=legacy  the earlier treatment, byte for byte: missing entries and 999\n"
    "                 fills enter the interpolations, and the latitude step fills or\n"
    "                 copies by hemisphere (for reproducing stored outputs)\n"
    "  -h, --help     this text\n"
    "  --version      the version\n"
    "A value line of the parameter file that gives no value (a comma, a slash or r*\n"
    "before any) is an error. The fixed albedo (line 12) must lie in 0-1 for every\n"
    "albedo switch but 1; a longitude beyond -180..180 is wrapped (354.3 is -5.7) for\n"
    "the albedo maps.\n"
    "After a successful run, notes on standard error say what the run met that the\n"
    "output does not: gaps in the station's table (what each --gaps did with them), a\n"
    "series without records, records with a day outside 1 to below 367 or a column\n"
    "outside 50-800 DU (written as computed), records beyond the 500000 read, a last\n"
    "record the file cuts short (not read), a latitude beyond the band tables (85 S to\n"
    "below 85 N, taken as 84.99 S or N). Otherwise standard error stays empty.\n"
    "Environment: O3AVK_THREADS, the number of threads (default: the cores available).\n"
    "Exit status: 0 done, 1 an input or output failure or a parameter out of range,\n"
    "2 usage error, 128+n stopped by signal n.\n";

// A --gaps value that names no treatment, refused where it stands.
std::optional<std::string> unknown_gap_mode(const std::string& value) {
    if (o3avk::parse_gap_mode(value)) return std::nullopt;
    return "invalid argument '" + value + "' for '--gaps' (skip or legacy)";
}

// Every operand is collected, so that the first one is named.
constexpr o3avk::tool::command o3_avk_command{"o3_avk", "[--gaps=skip|legacy] [--help | --version]", usage,
                                              static_cast<std::size_t>(-1)};

}  // namespace

int main(int argc, char** argv) {
    // Before anything is opened: a closed standard stream must not become a
    // file, a file-size limit makes the write fail with a message instead of
    // killing the process, and a stop signal removes the unfinished output.
    o3avk::guard_process("o3_avk");
    std::optional<std::string> gaps_text;
    std::vector<std::string> operands;
    if (const auto status = o3avk::tool::parse_command_line(
            argc, argv, o3_avk_command, {{0, "gaps", &gaps_text, nullptr, unknown_gap_mode}}, operands)) {
        return *status;
    }
    if (!operands.empty()) {
        return o3avk::tool::usage_error(o3_avk_command,
                                        "unexpected operand '" + operands.front() + "' (the run takes no operands)");
    }
    const o3avk::gap_mode gaps = gaps_text ? *o3avk::parse_gap_mode(*gaps_text) : o3avk::default_gap_mode;
    const std::optional<int> threads = o3avk::thread_count_setting();
    if (!threads) {
        o3avk::report(o3avk::diagnostic_severity::error, std::string(o3avk::threads_variable) +
                                                             " must be a whole number from 1 to " +
                                                             o3avk::diagnostic_number(o3avk::most_threads));
        return o3avk::tool::exit_usage;
    }
    // One heap for every thread: a thread that allocates would otherwise
    // reserve an arena of address space of its own, and under an
    // address-space limit the threads that read the tables early would leave
    // too little for the run (the threads allocate little; the run's records
    // are formatted into buffers reserved beforehand).
    mallopt(M_ARENA_MAX, 1);
    o3avk::use_small_thread_stacks();
#ifdef O3AVK_STRAIGHTFORWARD
    return o3avk::run_in_working_directory(o3avk::run_mode::straightforward, 1, gaps);
#else
    return o3avk::run_in_working_directory(o3avk::run_mode::fast, *threads, gaps);
#endif
}
