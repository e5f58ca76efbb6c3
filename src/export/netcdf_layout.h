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
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "domain/kernel_values.h"
#include "output/run_provenance.h"

namespace o3avk {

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
    record_flags,     // record_flags() per record
    gap_treatment,    // the run's gap treatment (gap_treatment_meanings)
};

enum class storage { int8, int32, float32, float64, text };

// The flag meanings of kernel_status (domain/kernel_values.h), in its order.
inline constexpr char kernel_status_meanings[] = "complete some_levels_missing no_kernel";

// The caveats of a record, as bits of the int8 variable record_flags (CF
// flag_masks and flag_meanings, in the order of the masks): a day number
// outside 1 to below 367, an ozone column outside 50 to 800 DU (both of which
// no measurement has), an ozone column outside the tables' ozone nodes
// (125 to 575 DU), where the kernel is extrapolated. A missing value (NaN)
// lies outside every range.
inline constexpr std::int8_t day_number_implausible = 1;
inline constexpr std::int8_t ozone_column_implausible = 2;
inline constexpr std::int8_t ozone_column_beyond_nodes = 4;
inline constexpr char record_flag_meanings[] =
    "day_number_implausible ozone_column_implausible ozone_column_beyond_table_nodes";
// The flags of a record of day number `day` and column `column` (DU).
std::int8_t record_flags(double day, double column);

// The values of gap_treatment, a HARP categorical variable: the run's
// --gaps (its place among gap_mode_names), or unknown where the output has
// no record of the run that fits it.
inline constexpr std::int8_t gap_treatment_unknown = static_cast<std::int8_t>(std::size(gap_mode_names));
std::int8_t gap_treatment_value(gap_mode mode);
// "skip legacy unknown".
std::string gap_treatment_meanings();

struct attribute {
    std::string name;
    // Text, int8 numbers (flag values, valid range: of the int8 variable's
    // own type), or a double.
    std::variant<std::string, std::vector<std::int8_t>, double> value;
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
// ("o3_avk 1.0.0"), o3avk_gaps ("skip") and o3avk_gap_note (the run's note
// on the tables' gaps, where it gave one) give it: the first two
// "unknown (...)" for an output without a record of its run that fits its bytes.
struct run_description {
    std::string program, gaps, gap_note;
    std::int8_t gap_treatment = gap_treatment_unknown;  // the value of gap_treatment
};
run_description describe_run(const output_provenance& run);

// The global attributes both products carry, given their values.
struct provenance {
    std::string station_name, source, history, software, time_source;
    std::string latitude_text, longitude_text, wavelength_text;  // as the output file writes them
    double wavelength = 0;  // nm, NaN where the output has none (cf: wavelength_nm)
    run_description run;
    // harp: the first and last record's datetime (days since 2000-01-01) and
    // the digest of the records read (records_digest_text), for
    // source_product; NaN when no record is dated.
    double first_time = 0, last_time = 0;
    std::string records_digest;
};
std::vector<attribute> global_attributes(product kind, const provenance& p);

// The product's source_product, one for each output's bytes: the station,
// the wavelength, the gap treatment, a digest of the records and the first
// and last times
// ("ohp_o3_avk_510.00nm_skip_1f3a09c2e4b7_20100101T063400_20101231T180000"),
// every character outside [A-Za-z0-9._-] (a UTF-8 sequence counting as one)
// written as '_'. HARP identifies a product by it and ignores a second one
// of the same name.
std::string harp_source_product(const provenance& p);

// The digest of an output's records in source_product: a 64-bit hash of
// their bytes, taken block by block (the blocks hashed apart, on any
// thread, then folded in file order), written as 12 hexadecimal digits.
std::uint64_t digest_of_bytes(std::string_view bytes);
std::uint64_t fold_digest(std::uint64_t digest, std::uint64_t block_digest);
std::string records_digest_text(std::uint64_t digest);

}  // namespace o3avk
