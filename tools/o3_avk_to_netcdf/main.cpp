// SPDX-License-Identifier: BSD-3-Clause
// o3_avk_to_netcdf [OUTPUT_FILE] [-o FILE.nc] [--harp] [--series FILE] [--station NAME]:
// the kernels as a CF time series of profiles in netCDF-4, or as a HARP product.
#include <malloc.h>

#include <csignal>
#include <string>
#include <vector>

#include <o3avk/command_line.h>
#include <o3avk/errors.h>
#include <o3avk/output_reader.h>
#include <o3avk/threads.h>
#include "netcdf_export.h"
#include "tool_edge.h"

namespace {

const o3avk::command export_command{
    "o3_avk_to_netcdf", "[OUTPUT_FILE] [-o FILE.nc] [--harp] [--series FILE] [--station NAME]",
    "Converts an o3_avk output file (default o3_avk_output.dat; - for standard input) into a\n"
    "netCDF-4 file that follows the CF-1.8 conventions for a time series of profiles at one\n"
    "station (featureType timeSeriesProfile), for CDO, NCO and xarray; or, with --harp, into a\n"
    "HARP-1.0 product (netCDF-3) for harpcollocate and HARP's derive_smoothed_column.\n"
    "The times come from the measurement series of the run when it matches the output record\n"
    "for record: by default the series that input_file_o3_avk.dat beside OUTPUT_FILE names.\n"
    "Otherwise they are the output's day numbers, rounded to 0.01 day, and a note says so.\n"
    "The run's version, gap treatment and gap note come from the record it keeps with OUTPUT_FILE\n"
    "(an extended attribute), when that record still fits the file's bytes; otherwise they are\n"
    "\"unknown\", and a note says so.\n",
    "Environment: O3AVK_THREADS, the threads that read and compress the records (default: the\n"
    "cores available; one that is no whole number from 1 to 1024 is a usage error).\n"
    "Exit status: 0 written, 1 the input could not be read or the file not written (an earlier\n"
    "file stays as it was), 2 usage error, 128+n stopped by signal n (the same).\n",
    1};

}  // namespace

int main(int argc, char** argv) {
    using namespace o3avk;
    // A write beyond the file size limit then fails with EFBIG, reported as
    // such, instead of killing the tool with its temporary file in place.
    std::signal(SIGXFSZ, SIG_IGN);
    // The reading, parsing and deflating threads in one heap and on small
    // stacks, as the program's: under an address-space limit they leave room
    // for the export.
    mallopt(M_ARENA_MAX, 1);
    use_small_thread_stacks();
    return run_guarded(export_command, [&] {
        export_nc::export_options options;
        std::optional<std::string> netcdf_path, station_name;
        bool harp = false;
        std::vector<std::string> operands;
        if (const auto status = parse_command_line(argc, argv, export_command,
                                                         {{.short_name = 'o',
                                                           .long_name = "output",
                                                           .value = &netcdf_path,
                                                           .argument = "FILE",
                                                           .description = "the netCDF file (default o3_avk_output.nc)"},
                                                          {.long_name = "harp",
                                                           .flag = &harp,
                                                           .description = "write the HARP product instead of the CF file"},
                                                          {.long_name = "series",
                                                           .value = &options.series_path,
                                                           .argument = "FILE",
                                                           .description = "the measurement series to take the exact times "
                                                                          "from (an error if it\ndoes not match OUTPUT_FILE)"},
                                                          {.long_name = "station",
                                                           .value = &station_name,
                                                           .argument = "NAME",
                                                           .description = "the station's name (default: the name of the "
                                                                          "directory holding OUTPUT_FILE;\nneeded when "
                                                                          "OUTPUT_FILE is standard input or another stream)"}},
                                                         operands)) {
            return *status;
        }
        // The program's setting, refused as the program refuses it.
        if (!thread_count_setting()) {
            report(diagnostic_severity::error, thread_count_setting_error());
            return exit_usage;
        }
        if (!operands.empty()) options.output_path = operands[0];
        if (netcdf_path) options.netcdf_path = *netcdf_path;
        if (station_name) options.station_name = *station_name;
        if (harp) options.kind = product::harp;
        options.command_line = export_nc::command_line_text(argc, argv);
        // What is wrong with the input comes before where the export goes.
        require_readable(options.output_path);
        naming_memory_shortage(options.output_path, ("exporting it to " + options.netcdf_path).c_str(),
                               [&] { export_nc::write_netcdf(options); });
        return exit_ok;
    });
}
