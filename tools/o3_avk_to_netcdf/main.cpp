// o3_avk_to_netcdf [OUTPUT_FILE] [-o FILE.nc]: the kernels as CF netCDF-4.
#include <cstdio>
#include <string>

#include "io/run_error.h"
#include "netcdf_export.h"

int main(int argc, char** argv) {
    std::string input = "o3_avk_output.dat", netcdf = "o3_avk_output.nc";
    bool input_given = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-o" && i + 1 < argc) {
            netcdf = argv[++i];
        } else if (!arg.empty() && arg[0] != '-' && !input_given) {
            input = arg;
            input_given = true;
        } else {
            std::fputs("usage: o3_avk_to_netcdf [OUTPUT_FILE] [-o FILE.nc]\n", stderr);
            return 2;
        }
    }
    try {
        o3avk::export_nc::write_netcdf(input, netcdf);
    } catch (const o3avk::run_error& e) {
        std::fprintf(stderr, "o3_avk_to_netcdf: error: %s\n", e.what());
        std::remove(netcdf.c_str());  // no half-written file left behind
        return 1;
    }
    return 0;
}
