// o3_avk: ozone total-column averaging kernels for one station and wavelength.
#include <csignal>
#include <cstdio>
#include <cstring>

#include <optional>

#include "driver/record_pipeline.h"
#include "driver/run.h"
#include "io/output_target.h"

namespace {

constexpr int exit_usage = 2;

constexpr char usage[] =
    "usage: o3_avk [--help | --version]\n"
    "Run in the directory that holds input_file_o3_avk.dat, the measurement file it names,\n"
    "o3_avk_lat_01.dat .. o3_avk_lat_18.dat and albedo_01_494nm.dat .. albedo_12_494nm.dat.\n"
    "Writes o3_avk_output.dat there and two progress lines per record to standard output.\n";

}  // namespace

int main(int argc, char** argv) {
    // Before anything is opened: a closed standard stream must not become a file.
    o3avk::occupy_closed_standard_descriptors();
    if (argc > 1) {
        if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
            std::fputs(usage, stdout);
            return 0;
        }
        if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
            std::puts("o3_avk " O3AVK_VERSION);
            return 0;
        }
        std::fputs("usage: o3_avk [--help | --version] (the run takes no arguments)\n", stderr);
        return exit_usage;
    }
    const std::optional<int> threads = o3avk::thread_count_setting();
    if (!threads) {
        std::fprintf(stderr, "o3_avk: error: %s must be a whole number from 1 to %d\n",
                     o3avk::threads_variable, o3avk::most_threads);
        return exit_usage;
    }
    // A file-size limit then makes the write fail with a message instead of
    // killing the process.
    std::signal(SIGXFSZ, SIG_IGN);
    o3avk::install_stop_handlers();
#ifdef O3AVK_STRAIGHTFORWARD
    return o3avk::run_in_working_directory(o3avk::run_mode::straightforward, 1);
#else
    return o3avk::run_in_working_directory(o3avk::run_mode::fast, *threads);
#endif
}
