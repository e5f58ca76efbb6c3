// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// The two netCDF products made of an output file, described once as data:
// o3_avk_to_netcdf writes them from this description and the Python module
// builds its xarray Datasets from the same one.
//
// cf: netCDF-4 following CF-1.8, a time series of profiles at one station
//     (featureType timeSeriesProfile), for CDO, NCO and xarray; missing
//     values are _FillValue; the kernels are float32, deflated.
// harp: a HARP-1.0 product in netCDF-3 (64-bit offset), for harpcollocate and
//     derive_smoothed_column; HARP's own names; missing values are NaN.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "domain/kernel_values.h"
#include "io/run_provenance.h"

namespace o3avk::netcdf_layout {

enum class product { cf, harp };

// What a variable holds; the writer and Python map each to their values.
enum class content {
    time,             // days since the product's epoch
    year,
    day_number,       // as written in the output file
    ozone_column,     // DU
    kernel,           // {records, levels}, 0.5 km first
    latitude,         // the station's, degrees north
    longitude,        // degrees east
    station_name,     // text
    wavelength,       // nm
    altitude,         // km, the levels
    altitude_bounds,  // km, {levels, 2}: the edges of each level's 1 km layer
    record_index,     // 0, 1, ... in file order
    kernel_status,    // a kernel_status value per record
};

enum class storage { int8, int32, float32, float64, text };

// The flag meanings of kernel_status (domain/kernel_values.h), in its order.
inline constexpr char kernel_status_meanings[] = "complete some_levels_missing no_kernel";

struct attribute {
    std::string name;
    // Text, or int8 numbers (flag values, valid range: of the int8 variable's own type).
    std::variant<std::string, std::vector<std::int8_t>> value;
};

struct variable {
    std::string name;
    content what;
    storage type;
    std::vector<std::string> dimensions;  // C order, the record dimension first
    std::vector<attribute> attributes;
    bool fill_value = false;  // cf: carries _FillValue (only where a value may be missing)
};

struct dimension {
    std::string name;
    std::size_t length;  // 0: the records (unlimited in cf)
};

// The chunks of the cf kernel variable: 65 536 records by 4 levels (1 MiB of
// float32) read one level across all times by touching 1/15 of the data and
// one time by touching 15 chunks, and a whole row of chunks fits the netCDF
// library's default chunk cache, so reading time by time (CDO) inflates each
// chunk once.
inline constexpr std::size_t kernel_chunk_records = 65536;
inline constexpr std::size_t kernel_chunk_levels = 4;
// Deflate level 1 without shuffle: measured on 500 000 records, shuffling
// the bytes of these four-digit values makes the file a quarter larger and
// slower to write (equal values of neighbouring records repeat whole), and
// level 2 and above take longer for a file only a few per cent smaller.
inline constexpr int kernel_deflate_level = 1;
inline constexpr int kernel_shuffle = 0;

inline constexpr char cf_time_units[] = "days since 1970-01-01 00:00:00";
inline constexpr char harp_time_units[] = "days since 2000-01-01";

// What the records tell before the product is laid out.
struct series_facts {
    bool times_increase = true;  // every time known and each later than the one before
    bool undated = false;        // some year or day number missing
    bool year_missing = false;
    bool latitude_missing = false, longitude_missing = false;
    std::size_t station_name_length = 1;  // at least 1: a text dimension cannot be empty
};

struct layout {
    product kind;
    std::vector<dimension> dimensions;
    std::vector<variable> variables;
    std::string record_dimension;  // "time", or "record" when the times do not increase
};

layout product_layout(product kind, const series_facts& facts);

// How the kernels were computed, as the attributes o3avk_version
// ("o3_avk 1.0.0") and o3avk_gaps ("skip") give it: both "unknown (...)" for
// an output without a recorded run.
struct run_description {
    std::string program, gaps;
};
run_description describe_run(const std::optional<run_provenance>& run);

// The global attributes both products carry, given their values.
struct provenance {
    std::string station_name, source, history, software, time_source;
    std::string latitude_text, longitude_text, wavelength_text;  // as the output file writes them
    run_description run;
    // harp: the first and last record's datetime (days since 2000-01-01), for
    // source_product; NaN when no record is dated.
    double first_time = 0, last_time = 0;
};
std::vector<attribute> global_attributes(product kind, const provenance& p);

// The product's source_product, unique within a dataset of several stations,
// wavelengths and periods ("ohp_o3_avk_510.00nm_20100101T063400_20101231T180000"):
// HARP identifies a product by it and ignores a second one of the same name.
std::string harp_source_product(const std::string& station_name, const std::string& wavelength_text,
                                double first_time, double last_time);

}  // namespace o3avk::netcdf_layout
