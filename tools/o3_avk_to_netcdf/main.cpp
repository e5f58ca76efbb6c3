// o3_avk_to_netcdf [OUTPUT_FILE] [-o FILE.nc]: the kernels as CF netCDF-4.
#include <cstdio>
#include <string>

#include "io/run_error.h"
#include "netcdf_export.h"
#include "tool_arguments.h"

int main(int argc, char** argv) {
    const auto files = o3avk::output::parse_tool_arguments(
        argc, argv, {"o3_avk_output.dat", "o3_avk_output.nc"},
        "usage: o3_avk_to_netcdf [OUTPUT_FILE] [-o FILE.nc]\n");
    if (!files) return 2;
    try {
        o3avk::export_nc::write_netcdf(files->input, files->output);
    } catch (const o3avk::run_error& e) {
        std::fprintf(stderr, "o3_avk_to_netcdf: error: %s\n", e.what());
        return 1;
    }
    return 0;
}
