// SPDX-License-Identifier: BSD-3-Clause
#include "io/netcdf_layout.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "domain/calendar.h"
#include "domain/table_axes.h"

namespace o3avk::netcdf_layout {

namespace {

// Describes both netCDF products as data: dimensions, variables tagged with the content they hold,
// and attributes. Facts about the records steer the cf layout, deciding the name of its record
// dimension and which of its variables carry a fill value, while the harp layout takes only the
// station name's length from them. Global attributes are built separately from the run's
// provenance, and for harp they include an identifier composed of station, wavelength and period.
// No measured values pass through here; whoever uses a layout matches each content tag to its
// data.
const std::string levels = std::to_string(level_count);

// The status values as the flag_values attribute lists them, in the order of
// kernel_status_meanings.
const std::vector<std::int8_t> status_values = {static_cast<std::int8_t>(kernel_status::complete),
                                                static_cast<std::int8_t>(kernel_status::some_levels_missing),
                                                static_cast<std::int8_t>(kernel_status::no_kernel)};
// Shared by both layouts, as long_name in cf and as description in harp.
const std::string status_description = "completeness of the record's averaging kernel";

// Days since 2000-01-01 as 20100101T063400 (UTC, to the second, proleptic Gregorian).
std::string compact_time(double days) {
    // Rounding to whole seconds comes before the split into day and time, so a carry reaches the
    // date: 0.999999 days is 86399.9 s, rounds to 86400 and becomes 00:00:00 of the next day,
    // never a 60th second. The argument must be finite, as llround has no defined result for NaN
    // or infinity.
    const long long seconds = std::llround(days * 86400.0);
    long long day = seconds / 86400, second = seconds % 86400;
    // Integer division truncates toward zero, so times before 2000 can leave a negative remainder.
    // For -0.25 days, -21600 s gives day 0 and second -21600; the borrow makes it day -1 and
    // second 64800, which is 1999-12-31 18:00:00.
    if (second < 0) second += 86400, --day;
    // The day count starts at 2000-01-01, so that date's own day number is added to reach the
    // scale civil_from_days works on.
    const civil_date date = civil_from_days(day + days_from_civil({2000, 1, 1}));
    const long long y = date.year;
    // A negative year as ISO 8601 writes it: the sign, then four digits.
    char text[128];
    // The width in %04lld counts a minus sign, so year -5 would print as -005; with the sign
    // written apart it becomes -0005.
    std::snprintf(text, sizeof text, "%s%04lld%02lld%02lldT%02lld%02lld%02lld", y < 0 ? "-" : "", y < 0 ? -y : y,
                  date.month, date.day, second / 3600, second / 60 % 60, second % 60);
    return text;
}

// Variables with an empty dimension list are scalars that hold once for the whole station. The
// last member of an entry asks for a fill value and is false when left out; day number, column and
// kernel always ask for one, the others only when the facts report a gap.
layout cf_layout(const series_facts& facts) {
    // A variable named like its dimension is a coordinate variable, which CF requires to be
    // strictly monotonic and free of missing values. Naming the dimension "record" when the times
    // do not qualify leaves "time" an ordinary variable, which the coordinates attribute then has
    // to name.
    layout l{product::cf, {}, {}, facts.times_increase ? "time" : "record"};
    const std::string& rec = l.record_dimension;
    l.dimensions = {{rec, 0}, {"altitude", level_count}, {"nv", 2}, {"name_strlen", facts.station_name_length}};
    // Every record variable belongs to the one station (scalar coordinates);
    // without a time coordinate, time is auxiliary. The wavelength is named in
    // no coordinates attribute: CDO warns on every scalar coordinate other
    // than the position.
    const std::string coordinates =
        std::string(facts.times_increase ? "" : "time ") + "latitude longitude station_name";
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
         {{"long_name", "ozone total-column averaging kernel"}, {"units", "1"}, {"coordinates", coordinates}},
         true},
        {"kernel_status", content::kernel_status, storage::int8, {rec},
         {{"long_name", status_description}, {"flag_values", status_values},
          {"flag_meanings", kernel_status_meanings}, {"coordinates", coordinates}}},
    };
    return l;
}

// The record dimension is "time" even when the times do not increase, and no variable asks for a
// fill value.
layout harp_layout(const series_facts& facts) {
    // A HARP text variable has a dimension string_<length>.
    const std::string name_dimension = "string_" + std::to_string(facts.station_name_length);
    // The name dimension's suffix and its length come from the same fact and must agree: a 12-byte
    // name gives "string_12" of length 12.
    layout l{product::harp,
             {{"time", 0},
              {"vertical", level_count},
              {"independent_2", 2},
              {name_dimension, facts.station_name_length}},
             {},
             "time"};
    // Latitude and longitude each appear under two names with the same content tag, so both
    // variables of a pair receive the station's one value. The status range is taken from the
    // first and last entries of status_values, so that list has to stay in ascending order.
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
    };
    return l;
}

}  // namespace

// Every kind other than cf takes the harp layout, so a further product would need its own case
// here.
layout product_layout(product kind, const series_facts& facts) {
    return kind == product::cf ? cf_layout(facts) : harp_layout(facts);
}

// Without a recorded run, program and gap mode both carry the same placeholder text, so the two
// attributes are present in either case.
run_description describe_run(const std::optional<run_provenance>& run) {
    if (!run) return {provenance_or_unknown(run), provenance_or_unknown(run)};
    return {run->program, std::string(gap_mode_name(run->gaps))};
}

// The product's own attributes come first and the shared ones are appended, which fixes their
// order in the list. The station name is added for harp alone, since cf carries it only as a
// variable.
std::vector<attribute> global_attributes(product kind, const provenance& p) {
    std::vector<attribute> a;
    if (kind == product::cf) {
        a = {{"Conventions", "CF-1.8"}, {"featureType", "timeSeriesProfile"},
             {"title", "Ozone total-column averaging kernels"}, {"source", p.source}};
    } else {
        // The name also as an attribute: Debian's python3-harp reads no string variable.
        a = {{"Conventions", "HARP-1.0"},
             {"source_product", harp_source_product(p.station_name, p.wavelength_text, p.first_time, p.last_time)},
             {"title", "Ozone total-column averaging kernels"}, {"source", p.source},
             {"station_name", p.station_name}};
    }
    // The position and wavelength texts are passed on unconverted, so the digits of the output
    // file survive beside the numeric variables.
    a.insert(a.end(), {{"history", p.history},
                       {"software", p.software},
                       {"o3avk_version", p.run.program},
                       {"o3avk_gaps", p.run.gaps},
                       {"time_source", p.time_source},
                       {"station_latitude_as_written", p.latitude_text},
                       {"station_longitude_as_written", p.longitude_text},
                       {"wavelength_as_written", p.wavelength_text}});
    return a;
}

// Both times must be finite before either is formatted, since compact_time cannot take NaN; one
// unknown end makes the whole period "undated". Times 0 and 0.5 give
// 20000101T000000_20000101T120000, and a single record repeats its stamp.
std::string harp_source_product(const std::string& station_name, const std::string& wavelength_text,
                                double first_time, double last_time) {
    const std::string period = std::isfinite(first_time) && std::isfinite(last_time)
                                   ? compact_time(first_time) + "_" + compact_time(last_time)
                                   : "undated";
    return station_name + "_o3_avk_" + wavelength_text + "nm_" + period;
}

}  // namespace o3avk::netcdf_layout
