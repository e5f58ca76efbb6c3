// o3_avk: ozone total-column averaging kernels for one station and wavelength.
#include <csignal>
#include <cstdio>
#include <getopt.h>
#include <malloc.h>

#include <optional>
#include <string>

#include "driver/record_pipeline.h"
#include "driver/run.h"
#include "io/output_target.h"

namespace {

constexpr int exit_usage = 2;

constexpr char usage[] =
    "Run in the directory that holds input_file_o3_avk.dat, the measurement file it names,\n"
    "o3_avk_lat_01.dat .. o3_avk_lat_18.dat and albedo_01_494nm.dat .. albedo_12_494nm.dat.\n"
    "Writes o3_avk_output.dat there and two progress lines per record to standard output.\n"
    "  --gaps=skip    (the default) a value the tables cannot give never enters an\n"
    "                 interpolation: an entry missing in one latitude band takes the\n"
    "                 other band's kernel, the day spline runs only over consecutive\n"
    "                 months the table has, and the albedo line needs both albedo\n"
    "                 nodes; a kernel value that cannot be built is written as 999\n"
    "  --gaps=legacy  the earlier treatment, byte for byte: missing entries and 999\n"
    "                 fills enter the interpolations (for reproducing stored outputs)\n"
    "  -h, --help     this text\n"
    "  --version      the version\n"
    "Environment: O3AVK_THREADS, the number of threads (default: the cores available).\n"
    "Exit status: 0 done, 1 an input or output failure or a parameter out of range,\n"
    "2 usage error, 128+n stopped by signal n.\n";

constexpr char synopsis[] = "usage: o3_avk [--gaps=skip|legacy] [--help | --version]\n";

// As the companion tools: what was wrong, the synopsis, where help is.
int usage_error(const std::string& why) {
    std::fprintf(stderr, "o3_avk: %s\n%sTry 'o3_avk --help' for more information.\n", why.c_str(), synopsis);
    return exit_usage;
}

// The command line, GNU style: --gaps=MODE or --gaps MODE (the last one
// wins); --help and --version act where they stand.
std::optional<int> parse_command_line(int argc, char** argv, o3avk::gap_mode& gaps) {
    enum { gaps_key = 1000, help_key, version_key };
    static const option long_options[] = {{"gaps", required_argument, nullptr, gaps_key},
                                          {"help", no_argument, nullptr, help_key},
                                          {"version", no_argument, nullptr, version_key},
                                          {nullptr, 0, nullptr, 0}};
    opterr = 0;  // the messages below name the program, not argv[0]
    for (int key; (key = getopt_long(argc, argv, ":h", long_options, nullptr)) != -1;) {
        switch (key) {
            case gaps_key:
                if (const auto mode = o3avk::parse_gap_mode(optarg)) {
                    gaps = *mode;
                    break;
                }
                return usage_error(std::string("invalid argument '") + optarg + "' for '--gaps' (skip or legacy)");
            case 'h':
            case help_key:
                std::fputs(synopsis, stdout);
                std::fputs(usage, stdout);
                return std::fflush(stdout) == 0 ? 0 : 1;
            case version_key:
                std::puts("o3_avk " O3AVK_VERSION);
                return std::fflush(stdout) == 0 ? 0 : 1;
            case ':':
                return usage_error(std::string("option '") + argv[optind - 1] + "' requires an argument");
            default: {
                const std::string given = argv[optind - 1];
                if (given.rfind("--", 0) != 0) return usage_error(std::string("invalid option -- '") + static_cast<char>(optopt) + "'");
                if (optopt != 0) return usage_error("option '" + given.substr(0, given.find('=')) + "' doesn't allow an argument");
                return usage_error("unrecognized option '" + given + "'");
            }
        }
    }
    if (optind < argc) {
        return usage_error(std::string("unexpected operand '") + argv[optind] + "' (the run takes no operands)");
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything is opened: a closed standard stream must not become a file.
    o3avk::occupy_closed_standard_descriptors();
    o3avk::gap_mode gaps = o3avk::default_gap_mode;
    if (const auto status = parse_command_line(argc, argv, gaps)) return *status;
    const std::optional<int> threads = o3avk::thread_count_setting();
    if (!threads) {
        std::fprintf(stderr, "o3_avk: error: %s must be a whole number from 1 to %d\n",
                     o3avk::threads_variable, o3avk::most_threads);
        return exit_usage;
    }
    // One heap for every thread: a thread that allocates would otherwise
    // reserve an arena of address space of its own, and under an
    // address-space limit the threads that read the tables early would leave
    // too little for the run (the threads allocate little; the run's records
    // are formatted into buffers reserved beforehand).
    mallopt(M_ARENA_MAX, 1);
    o3avk::use_small_thread_stacks();
    // A file-size limit then makes the write fail with a message instead of
    // killing the process.
    std::signal(SIGXFSZ, SIG_IGN);
    o3avk::install_stop_handlers();
#ifdef O3AVK_STRAIGHTFORWARD
    return o3avk::run_in_working_directory(o3avk::run_mode::straightforward, 1, gaps);
#else
    return o3avk::run_in_working_directory(o3avk::run_mode::fast, *threads, gaps);
#endif
}
