#include "io/netcdf_layout.h"

#include <string>

#include "domain/table_axes.h"

namespace o3avk::netcdf_layout {

namespace {

const std::string levels = std::to_string(level_count);

layout cf_layout(const series_facts& facts) {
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
    };
    return l;
}

layout harp_layout() {
    layout l{product::harp, {{"time", 0}, {"vertical", level_count}, {"independent_2", 2}}, {}, "time"};
    l.variables = {
        {"datetime", content::time, storage::float64, {"time"},
         {{"description", "time of the measurement"}, {"units", harp_time_units}}},
        {"index", content::record_index, storage::int32, {"time"},
         {{"description", "record of the o3_avk output file, from 0"}}},
        {"O3_column_number_density", content::ozone_column, storage::float64, {"time"},
         {{"description", "ozone vertical column of the measurement series"}, {"units", "DU"}}},
        {"O3_column_number_density_avk", content::kernel, storage::float64, {"time", "vertical"},
         {{"description", "ozone total-column averaging kernel, NaN where the tables give none"}, {"units", ""}}},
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
    };
    return l;
}

}  // namespace

layout product_layout(product kind, const series_facts& facts) {
    return kind == product::cf ? cf_layout(facts) : harp_layout();
}

std::vector<attribute> global_attributes(product kind, const provenance& p) {
    std::vector<attribute> a;
    if (kind == product::cf) {
        a = {{"Conventions", "CF-1.8"}, {"featureType", "timeSeriesProfile"},
             {"title", "Ozone total-column averaging kernels"}, {"source", p.source}};
    } else {
        // Debian's python3-harp reads no string variable: the name is an attribute.
        a = {{"Conventions", "HARP-1.0"}, {"source_product", harp_source_product(p.station_name, p.wavelength_text)},
             {"title", "Ozone total-column averaging kernels"}, {"source", p.source},
             {"station_name", p.station_name}};
    }
    a.insert(a.end(), {{"history", p.history},
                       {"software", p.software},
                       {"time_source", p.time_source},
                       {"station_latitude_as_written", p.latitude_text},
                       {"station_longitude_as_written", p.longitude_text},
                       {"wavelength_as_written", p.wavelength_text}});
    return a;
}

std::string harp_source_product(const std::string& station_name, const std::string& wavelength_text) {
    return station_name + "_o3_avk_" + wavelength_text + "nm";
}

}  // namespace o3avk::netcdf_layout
