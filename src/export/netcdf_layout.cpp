// SPDX-License-Identifier: BSD-3-Clause
#include "export/netcdf_layout.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "domain/calendar.h"
#include "domain/table_axes.h"
#include "edge/diagnostics.h"
#include "input/measurement_series.h"

namespace o3avk {

namespace {

const std::string levels = std::to_string(level_count);

// The status values as the flag_values attribute lists them, in the order of
// kernel_status_meanings.
const std::vector<std::int8_t> status_values = {static_cast<std::int8_t>(kernel_status::complete),
                                                static_cast<std::int8_t>(kernel_status::some_levels_missing),
                                                static_cast<std::int8_t>(kernel_status::no_kernel)};
const std::string status_description = "completeness of the record's averaging kernel";
// The bits that record_flags combines; each is tested on its own, so one record can carry several.
const std::vector<std::int8_t> flag_masks = {day_number_implausible, ozone_column_implausible,
                                             ozone_column_beyond_nodes};
// Built from the named limits and masks, so that the text in the file follows a change of any of
// them. Both layouts use it.
const std::string flags_description =
    "caveats of the record: day number outside " + diagnostic_number(plausible_day_first) + " to below " +
    diagnostic_number(plausible_day_end) + " (" + diagnostic_number(int{day_number_implausible}) +
    "), ozone column outside " + diagnostic_number(plausible_column_low) + " to " +
    diagnostic_number(plausible_column_high) + " DU (" + diagnostic_number(int{ozone_column_implausible}) +
    "), ozone column outside the tables' ozone nodes " + diagnostic_number(ozone_grid.front()) + " to " +
    diagnostic_number(ozone_grid.back()) + " DU, where the kernel is extrapolated (" +
    diagnostic_number(int{ozone_column_beyond_nodes}) + ")";

// The values stand in the order of the labels that gap_treatment_meanings gives: the rows of
// gap_mode_names, then unknown. A reader pairs the two lists by position, so they must change
// together; harp_layout also takes the first and last as the valid range.
std::vector<std::int8_t> treatment_values() {
    std::vector<std::int8_t> values;
    for (const gap_mode_name_row& row : gap_mode_names) values.push_back(gap_treatment_value(row.mode));
    values.push_back(gap_treatment_unknown);
    return values;
}

// Days since 2000-01-01 as 20100101T063400 (UTC, to the second, proleptic Gregorian).
std::string compact_time(double days) {
    // Rounded to whole seconds before the split into day and time, so that a carry reaches the
    // date: 0.9999999 days is 86399.99 s, rounds to 86400 and gives 20000102T000000, not a time
    // with 60 seconds. The value must be finite, which harp_source_product checks first.
    const long long seconds = std::llround(days * 86400.0);
    long long day = seconds / 86400, second = seconds % 86400;
    // Division truncates towards zero, so a time before 2000 leaves a negative remainder. -0.25
    // days is -21600 s, split into day 0 and second -21600; the correction makes it day -1 and
    // second 64800, which is 19991231T180000.
    if (second < 0) second += 86400, --day;
    const civil_date date = civil_from_days(day + days_from_civil({2000, 1, 1}));
    const long long y = date.year;
    // A negative year as ISO 8601 writes it: the sign, then four digits.
    char text[128];
    // The sign is printed apart from the digits because a minus would count towards the width of
    // four: year -5 would come out as -005 instead of -0005.
    std::snprintf(text, sizeof text, "%s%04lld%02lld%02lldT%02lld%02lld%02lld", y < 0 ? "-" : "", y < 0 ? -y : y,
                  date.month, date.day, second / 3600, second / 60 % 60, second % 60);
    return text;
}

// Characters outside [A-Za-z0-9._-] as '_', a UTF-8 sequence (a lead byte
// and its continuation bytes) as one.
std::string identifier_text(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Plain char may be signed; bytes from 0x80 up would then be negative and the lead-byte
        // test below would never hold.
        const auto c = static_cast<unsigned char>(text[i]);
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '_' || c == '-';
        out += plain ? static_cast<char>(c) : '_';
        // Skips the continuation bytes that follow a lead byte, whose '_' is already written:
        // "Zürich", with ü as the bytes c3 bc, becomes "Z_rich". A continuation byte without a
        // lead byte gets a '_' of its own, and a sequence cut off at the end of the text stops at
        // the bound.
        if (c >= 0xc0) {
            while (i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xc0) == 0x80) ++i;
        }
    }
    return out;
}

layout cf_layout(const series_facts& facts) {
    // A CF coordinate variable shares its dimension's name and must be strictly monotonic without
    // missing values. Only when the times increase is the dimension called "time", which makes the
    // variable time its coordinate; otherwise it is "record" and time is named in the coordinates
    // attributes instead.
    layout l{product::cf, {}, {}, facts.times_increase ? "time" : "record"};
    const std::string& rec = l.record_dimension;
    // The record dimension has the length 0 here, since the number of records is not among the
    // facts used; the others are fixed. "nv" counts the two edges of a level in altitude_bnds.
    l.dimensions = {{rec, 0}, {"altitude", level_count}, {"nv", 2}, {"name_strlen", facts.station_name_length}};
    // Every record variable belongs to the one station (scalar coordinates);
    // without a time coordinate, time is auxiliary. The wavelength is named in
    // no coordinates attribute: CDO warns on every scalar coordinate other
    // than the position.
    const std::string coordinates =
        std::string(facts.times_increase ? "" : "time ") + "latitude longitude station_name";
    // Each row gives the variable's name, the content that fills it, its storage, its dimensions
    // (none for a scalar), its attributes and, where present, whether it has a fill value. For the
    // position, time and year that depends on the facts of the series; the day number, the ozone
    // column and the kernel have one in any case.
    l.variables = {
        // A fill value only where one is needed: ncdump -t cannot show it as a date.
        {"time", content::time, storage::float64, {rec},
         {{"long_name", "time of the measurement"}, {"standard_name", "time"}, {"units", cf_time_units},
          {"calendar", "proleptic_gregorian"}, {"axis", "T"}},
         facts.undated},
        {"latitude", content::latitude, storage::float64, {},
         {{"long_name", "station latitude"}, {"units", "degrees_north"}, {"standard_name", "latitude"}},
         facts.latitude_missing},
        {"longitude", content::longitude, storage::float64, {},
         {{"long_name", "station longitude"}, {"units", "degrees_east"}, {"standard_name", "longitude"}},
         facts.longitude_missing},
        {"station_name", content::station_name, storage::text, {"name_strlen"},
         {{"long_name", "station name"}, {"cf_role", "timeseries_id"}, {"_Encoding", "utf-8"}}},
        {"radiation_wavelength", content::wavelength, storage::float64, {},
         {{"long_name", "wavelength of the kernels"}, {"units", "nm"}, {"standard_name", "radiation_wavelength"}}},
        {"altitude", content::altitude, storage::float64, {"altitude"},
         {{"long_name", "altitude of the kernel level"}, {"units", "km"}, {"standard_name", "altitude"},
          {"axis", "Z"}, {"positive", "up"}, {"bounds", "altitude_bnds"}}},
        // A boundary variable takes its meaning and units from its coordinate.
        {"altitude_bnds", content::altitude_bounds, storage::float64, {"altitude", "nv"}, {}},
        {"year", content::year, storage::int32, {rec},
         {{"long_name", "year of the measurement"}, {"units", "1"}, {"coordinates", coordinates}},
         facts.year_missing},
        {"day_number", content::day_number, storage::float64, {rec},
         {{"long_name", "day of the year as written, day 1.0 being 1 January 00:00 UTC"}, {"units", "1"},
          {"coordinates", coordinates}},
         true},
        {"ozone_column", content::ozone_column, storage::float64, {rec},
         {{"long_name", "ozone vertical column"}, {"units", "DU"},
          {"standard_name", "atmosphere_mole_content_of_ozone"}, {"coordinates", coordinates}},
         true},
        {"averaging_kernel", content::kernel, storage::float32, {rec, "altitude"},
         {{"long_name", "ozone total-column averaging kernel"}, {"units", "1"}, {"coordinates", coordinates},
          {"ancillary_variables", "kernel_status record_flags"}},
         true},
        {"kernel_status", content::kernel_status, storage::int8, {rec},
         {{"long_name", status_description}, {"flag_values", status_values},
          {"flag_meanings", kernel_status_meanings}, {"coordinates", coordinates}}},
        {"record_flags", content::record_flags, storage::int8, {rec},
         {{"long_name", flags_description}, {"flag_masks", flag_masks}, {"flag_meanings", record_flag_meanings},
          {"coordinates", coordinates}}},
    };
    return l;
}

// Unlike cf_layout, this keeps "time" as the record dimension even when the times do not increase,
// and no row asks for a fill value. Of the facts only the length of the station name matters: 12
// gives the dimension string_12, which the dimension list and sensor_name must spell alike.
layout harp_layout(const series_facts& facts) {
    // A HARP text variable has a dimension string_<length>.
    const std::string name_dimension = "string_" + std::to_string(facts.station_name_length);
    layout l{product::harp,
             {{"time", 0},
              {"vertical", level_count},
              {"independent_2", 2},
              {name_dimension, facts.station_name_length}},
             {},
             "time"};
    // The content, not the name, selects the data, so latitude and sensor_latitude carry the same
    // value, as do the two longitudes. The kernel is float64 here and float32 in the CF product.
    l.variables = {
        {"datetime", content::time, storage::float64, {"time"},
         {{"description", "time of the measurement"}, {"units", harp_time_units}}},
        {"index", content::record_index, storage::int32, {"time"},
         {{"description", "record of the o3_avk output file, from 0"}}},
        {"O3_column_number_density", content::ozone_column, storage::float64, {"time"},
         {{"description", "ozone vertical column of the measurement series"}, {"units", "DU"}}},
        {"O3_column_number_density_avk", content::kernel, storage::float64, {"time", "vertical"},
         {{"description", "ozone total-column averaging kernel, NaN where the tables give none"}, {"units", ""}}},
        // A categorical variable as HARP keeps one: int8 indices into the
        // labels, valid from 0 to the last.
        {"kernel_status", content::kernel_status, storage::int8, {"time"},
         {{"description", status_description}, {"flag_values", status_values},
          {"flag_meanings", kernel_status_meanings}, {"valid_min", std::vector<std::int8_t>{status_values.front()}},
          {"valid_max", std::vector<std::int8_t>{status_values.back()}}}},
        // Bits, not a category: no flag_meanings, which HARP would take as the
        // labels of the values 0, 1, 2.
        {"record_flags", content::record_flags, storage::int8, {"time"},
         {{"description", flags_description}, {"flag_masks", flag_masks}}},
        {"altitude", content::altitude, storage::float64, {"vertical"},
         {{"description", "altitude of the kernel level"}, {"units", "km"}}},
        {"altitude_bounds", content::altitude_bounds, storage::float64, {"vertical", "independent_2"},
         {{"description", "edges of the 1 km layer of the kernel level"}, {"units", "km"}}},
        {"latitude", content::latitude, storage::float64, {},
         {{"description", "station latitude"}, {"units", "degree_north"}}},
        {"longitude", content::longitude, storage::float64, {},
         {{"description", "station longitude"}, {"units", "degree_east"}}},
        {"sensor_latitude", content::latitude, storage::float64, {},
         {{"description", "station latitude"}, {"units", "degree_north"}}},
        {"sensor_longitude", content::longitude, storage::float64, {},
         {{"description", "station longitude"}, {"units", "degree_east"}}},
        // HARP's name for a ground-based sensor's id; harpmerge makes it one
        // per record, so that a merged product keeps its stations apart.
        {"sensor_name", content::station_name, storage::text, {name_dimension}, {{"description", "station name"}}},
        // Scalars that harpmerge repeats per record, so that a merged product
        // keeps wavelengths and gap treatments apart.
        {"wavelength", content::wavelength, storage::float64, {},
         {{"description", "wavelength of the kernels"}, {"units", "nm"}}},
        {"gap_treatment", content::gap_treatment, storage::int8, {},
         {{"description", "how the run treated the tables' missing values (o3_avk --gaps)"},
          {"flag_values", treatment_values()}, {"flag_meanings", gap_treatment_meanings()},
          {"valid_min", std::vector<std::int8_t>{treatment_values().front()}},
          {"valid_max", std::vector<std::int8_t>{treatment_values().back()}}}},
    };
    return l;
}

}  // namespace

// The value is the position of the mode's row in gap_mode_names, so reordering the rows changes
// what the numbers in written files mean. The search ends only at a match: each mode passed in
// must have a row.
std::int8_t gap_treatment_value(gap_mode mode) {
    std::int8_t value = 0;
    while (gap_mode_names[static_cast<std::size_t>(value)].mode != mode) ++value;
    return value;
}

// Labels are separated by blanks, so a mode's name must not contain one: it would be read as two
// labels and shift all after it. With the names "a" and "b" the result is "a b unknown".
std::string gap_treatment_meanings() {
    std::string meanings;
    for (const gap_mode_name_row& row : gap_mode_names) meanings += std::string(row.name) + " ";
    return meanings + "unknown";
}

layout product_layout(product kind, const series_facts& facts) {
    return kind == product::cf ? cf_layout(facts) : harp_layout(facts);
}

// The bits are independent, and 0 means no caveat. The first and last ozone nodes themselves count
// as within; a NaN column fails both comparisons and so gets ozone_column_beyond_nodes.
std::int8_t record_flags(double day, double column) {
    const bool within_nodes = column >= ozone_grid.front() && column <= ozone_grid.back();
    return static_cast<std::int8_t>((is_plausible_day(day) ? 0 : day_number_implausible) |
                                    (is_plausible_column(column) ? 0 : ozone_column_implausible) |
                                    (within_nodes ? 0 : ozone_column_beyond_nodes));
}

// Without a known provenance the same explanatory text stands for both the program and the gap
// mode. The treatment value is what tells the cases apart later: harp_source_product tests it
// rather than the text.
run_description describe_run(const output_provenance& run) {
    if (!run.known()) {
        const std::string unknown = provenance_or_unknown(run);
        return {unknown, unknown, "", gap_treatment_unknown};
    }
    return {run.run.program, std::string(gap_mode_name(run.run.gaps)), run.run.gap_note,
            gap_treatment_value(run.run.gaps)};
}

std::vector<attribute> global_attributes(product kind, const provenance& p) {
    std::vector<attribute> a;
    if (kind == product::cf) {
        // The station and the wavelength also as attributes, which CDO keeps
        // where it drops the scalar variables (cdo seldate).
        a = {{"Conventions", "CF-1.8"}, {"featureType", "timeSeriesProfile"},
             {"title", "Ozone total-column averaging kernels"}, {"source", p.source},
             {"station_name", p.station_name}};
        // A wavelength that is not finite gets no number attribute; its text still goes out as
        // wavelength_as_written below.
        if (std::isfinite(p.wavelength)) a.push_back({"wavelength_nm", p.wavelength});
    } else {
        // The name also as an attribute: Debian's python3-harp reads no string variable.
        a = {{"Conventions", "HARP-1.0"},
             {"source_product", harp_source_product(p)},
             {"title", "Ozone total-column averaging kernels"}, {"source", p.source},
             {"station_name", p.station_name}};
    }
    // Common to both products, and appended after their own attributes, so the conventions stay
    // first.
    a.insert(a.end(), {{"history", p.history},
                       {"software", p.software},
                       {"o3avk_version", p.run.program},
                       {"o3avk_gaps", p.run.gaps},
                       {"time_source", p.time_source},
                       {"station_latitude_as_written", p.latitude_text},
                       {"station_longitude_as_written", p.longitude_text},
                       {"wavelength_as_written", p.wavelength_text}});
    // An empty note means there is nothing to tell, as for an unknown run, and then the attribute
    // is left out rather than written empty.
    if (!p.run.gap_note.empty()) a.push_back({"o3avk_gap_note", p.run.gap_note});
    return a;
}

// Joins what distinguishes one product from another: station, wavelength, gap treatment, records
// and period. The records digest separates two products of one station and period whose records
// differ.
std::string harp_source_product(const provenance& p) {
    // Both ends must be finite, since compact_time cannot round a NaN or an infinity; one missing
    // end makes the whole period "undated".
    const std::string period = std::isfinite(p.first_time) && std::isfinite(p.last_time)
                                   ? compact_time(p.first_time) + "_" + compact_time(p.last_time)
                                   : "undated";
    // For an unknown run p.run.gaps holds the text of provenance_or_unknown, not a mode's name, so
    // a fixed word takes its place.
    const std::string gaps = p.run.gap_treatment == gap_treatment_unknown ? "unknown" : p.run.gaps;
    // The whole text is cleaned at once, so that a blank or slash from any part, not only the
    // station name, becomes '_'.
    return identifier_text(p.station_name + "_o3_avk_" + p.wavelength_text + "nm_" + gaps + "_" + p.records_digest +
                           "_" + period);
}

namespace {

// mix turns 0 into 0. This non-zero constant keeps an empty input, or the folding of zero digests,
// from staying at 0.
constexpr std::uint64_t golden = 0x9e3779b97f4a7c15ULL;

// MurmurHash3's finaliser: every bit of the input reaches every bit.
std::uint64_t mix(std::uint64_t h) {
    // Each step can be undone (a shift combined by exclusive or, a product with an odd factor
    // modulo 2^64), so different inputs give different results. A product carries only towards the
    // high bits; the shifts bring those back down to the low ones.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    return h ^ (h >> 33);
}

}  // namespace

std::uint64_t digest_of_bytes(std::string_view bytes) {
    // The length is part of the start value because the tail is padded with zero bytes: without it
    // "a" and "a" followed by a zero byte would have the same digest.
    std::uint64_t h = golden ^ bytes.size();
    std::size_t i = 0;
    // Whole words of eight bytes first, then the rest: 20 bytes take two rounds and leave a tail
    // of four. Each round multiplies what came before, so the order of the words counts.
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word = 0;
        // Copied because the bytes need not be aligned for a 64-bit read. The word has the
        // machine's byte order, and so the digest depends on it.
        std::memcpy(&word, bytes.data() + i, 8);
        h = (h ^ word) * 0xff51afd7ed558ccdULL;
        h ^= h >> 29;
    }
    std::uint64_t tail = 0;
    // Between 0 and 7 bytes are left; those not filled stay zero.
    std::memcpy(&tail, bytes.data() + i, bytes.size() - i);
    return mix(h ^ tail);
}

// Chains the digests of successive blocks: the result of one call is the `digest` of the next.
// Only `digest` is shifted, so exchanging the two arguments generally changes the result. The same
// records therefore give the same digest only when they are cut into the same blocks and folded in
// the same order.
std::uint64_t fold_digest(std::uint64_t digest, std::uint64_t block_digest) {
    return mix(digest ^ (block_digest + golden + (digest << 6) + (digest >> 2)));
}

std::string records_digest_text(std::uint64_t digest) {
    char text[24];
    // Dropping the low 16 bits leaves 48, which are exactly 12 hexadecimal digits:
    // 0x0123456789abcdef gives 0123456789ab. The padding keeps leading zeros, so the text has a
    // fixed length.
    std::snprintf(text, sizeof text, "%012llx", static_cast<unsigned long long>(digest >> 16));
    return text;
}

}  // namespace o3avk
