// Writes a complete, plausible set of o3_avk inputs into a directory: the 18
// band tables, the 12 albedo maps, a parameter file for a mid-latitude station
// and a measurement series. The numbers are synthetic (smooth functions, not
// radiative-transfer results) but have the shapes and the gaps of real tables:
// the tables are for twilight measurements, so a band has no entries on the
// days its centre has neither sunrise nor sunset (polar night and polar day),
// nor for ozone columns that do not occur at its latitude; its kernels change
// with latitude. A missing entry is marked by its column, or (--fills=kernel)
// as some real tables mark it, by 999 in its kernel numbers with a present
// column. The same seed gives the same files.
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <optional>
#include <vector>

#include "albedo/albedo_climatology.h"
#include "driver/command_line.h"
#include "io/run_error.h"
#include "io/run_parameters.h"
#include "tables/band_table.h"
#include "domain/calendar.h"
#include "domain/kernel_values.h"
#include "domain/table_axes.h"

namespace {

using namespace o3avk;

constexpr double pi = 3.14159265358979323846;
constexpr double molecules_per_dobson_unit = 2.687e16;  // per cm^2
constexpr double days_per_year = 365.0;

// splitmix64: small, fast and the same on every machine.
struct random_source {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    double normal() {
        const double u = uniform() + 1e-12;
        return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * pi * uniform());
    }
};

// How the band tables mark an entry that is missing.
enum class fill_marking {
    column,  // a column of 0 (below missing_column_limit), the kernel numbers 0
    kernel,  // the column a present entry has, missing_fill_value at every level
};

struct options {
    std::string directory;
    long records = 730;
    std::uint64_t seed = 1;
    fill_marking fills = fill_marking::column;
};

std::string path_of(const options& opt, const std::string& name) { return opt.directory + "/" + name; }

std::FILE* create(const options& opt, const std::string& name) {
    std::FILE* f = std::fopen(path_of(opt, name).c_str(), "w");
    if (f == nullptr) throw run_error(path_of(opt, name), 0, std::string("cannot create: ") + std::strerror(errno));
    return f;
}

void finish(const options& opt, std::FILE* f, const std::string& name) {
    const bool failed = std::ferror(f) != 0;
    if (std::fclose(f) != 0 || failed) throw run_error(path_of(opt, name), 0, "cannot write the file");
}

// Seasonal phase: 1 in local winter, -1 in local summer.
double winter_factor(double latitude, double day) {
    const double north = std::cos(2.0 * pi * (day - 15.0) / days_per_year);
    return latitude >= 0 ? north : -north;
}

// Solar declination (degrees north) at day number `day` (1.0 is 1 January
// 00:00): a cosine through the solstices, within 1.3 degrees of the true one
// (which the earth's elliptic orbit runs ahead of it in autumn).
double solar_declination(double day) { return -23.44 * std::cos(2.0 * pi * (day + 10.0) / days_per_year); }

// The tables are for twilight measurements, which need a sunrise or a sunset.
// At latitude phi and declination delta the sun's zenith angle runs over the
// day from |phi - delta| at noon to 180 - |phi + delta| at midnight, so it
// passes 90 degrees iff |phi| < 90 - |delta|. Otherwise the sun stays above
// the horizon all day where phi * delta > 0 (polar day) and below it where
// phi * delta < 0 (polar night), and there is nothing to measure.
enum class sky { sunrise_and_sunset, polar_day, polar_night };

sky sky_on(double latitude, double day) {
    const double declination = solar_declination(day);
    if (std::abs(latitude) < 90.0 - std::abs(declination)) return sky::sunrise_and_sunset;
    return latitude * declination > 0 ? sky::polar_day : sky::polar_night;
}

// Columns that do not occur at a latitude are missing from its table.
bool column_occurs(double latitude, double column) {
    const double polar = std::abs(latitude);
    if (polar < 25.0) return column >= 175.0 && column <= 375.0;
    if (polar < 55.0) return column >= 175.0 && column <= 525.0;
    return true;
}

// Smooth synthetic kernels. Towards the poles the ozone layer lies lower and
// fuller and the seasons grow stronger, so that each band's kernels differ
// from its neighbours' (a kernel taken from the next band is off by what 10
// degrees make). `polar` grows linearly with the distance from the equator,
// so that the difference is as large between 75 and 85 as between 15 and 25.
double kernel_value(double latitude, double albedo, double wavelength, double day, double column,
                    double altitude) {
    const double polar = std::abs(latitude) / 90.0;
    const double seasonal = 1.0 + 0.1 * polar * winter_factor(latitude, day);
    const double spectral = 1.0 + 0.0015 * (wavelength - 510.0);
    const double loading = 1.0 - 0.0006 * (column - 325.0);
    // Low sensitivity near the ground over a dark surface, more over snow.
    const double ground = 1.0 - std::exp(-(altitude + 0.5) / (3.0 + 9.0 * (1.0 - albedo)));
    // The ozone maximum: near 27 km in the tropics, 17 km over the poles.
    const double peak = 27.0 - 10.0 * polar;
    const double stratosphere =
        1.0 + (0.15 + 0.25 * polar) * std::exp(-std::pow((altitude - peak) / (8.0 + 2.0 * polar), 2.0));
    const double top = 1.0 / (1.0 + std::exp((altitude - 48.0) / 4.0));
    return (0.15 + 0.85 * ground) * stratosphere * (0.6 + 0.4 * top) * seasonal * spectral * loading;
}

const char* sky_note(sky s) {
    switch (s) {
        case sky::polar_day: return " (polar day: no sunset, no entries)";
        case sky::polar_night: return " (polar night: no sunrise, no entries)";
        case sky::sunrise_and_sunset: break;
    }
    return "";
}

void write_band_table(const options& opt, int band) {
    const std::string name = band_table_file_name(band);
    std::FILE* f = create(opt, name);
    const double latitude = band_centre(band);
    char number[32];
    const bool by_column = opt.fills == fill_marking::column;
    const double fill = by_column ? 0.0 : missing_fill_value;
    static_assert(block_heading_lines == 1);
    for (const auto [a, w, d] : band_blocks()) {
        const sky s = sky_on(latitude, day_grid[d]);
        std::fprintf(f, "# band %02d (%+.0f deg), albedo %.1f, %.0f nm, day %.0f%s\n", band, latitude, albedo_grid[a],
                     wavelength_grid[w], day_grid[d], sky_note(s));
        for (int o = 0; o < ozone_node_count; ++o) {
            const bool present = s == sky::sunrise_and_sunset && column_occurs(latitude, ozone_grid[o]);
            const double column = present || !by_column ? ozone_grid[o] * molecules_per_dobson_unit : 0.0;
            std::fprintf(f, "%.4E", column);
            for (int k = 1; k <= level_count; ++k) {
                const double value = present ? kernel_value(latitude, albedo_grid[a], wavelength_grid[w], day_grid[d],
                                                            ozone_grid[o], altitude_level(k))
                                             : fill;
                std::snprintf(number, sizeof number, " %.5E", value);
                std::fputs(number, f);
            }
            std::fputc('\n', f);
        }
    }
    finish(opt, f, name);
}

// A crude world: a few continents as smooth blobs, ice caps, seasonal snow.
double surface_albedo(double longitude, double latitude, int month) {
    const double mid_month_day = 15.0 + 30.4 * (month - 1);
    const double land = std::sin(longitude * pi / 90.0) * std::cos(latitude * pi / 60.0) +
                        0.6 * std::cos((longitude + 40.0) * pi / 70.0) * std::sin(latitude * pi / 45.0);
    const bool is_land = land > 0.3;
    if (latitude < -65.0) return 0.85;                       // Antarctic ice sheet
    if (latitude > 75.0) return 0.80 - 0.15 * (winter_factor(latitude, mid_month_day) < 0);
    const double winter = winter_factor(latitude, mid_month_day);
    if (is_land && std::abs(latitude) > 45.0 && winter > 0.3) return 0.55 + 0.1 * winter;  // snow
    if (is_land) return 0.12 + 0.08 * std::abs(std::sin(latitude * pi / 30.0));
    return 0.06;  // open ocean
}

void write_albedo_map(const options& opt, int month) {
    const std::string name = albedo_file_name(month);
    std::FILE* f = create(opt, name);
    for (int i = 0; i < albedo_map_longitude_count; ++i) {
        const double longitude = albedo_cell_longitude(i);
        for (int j = 0; j < albedo_map_latitude_count; ++j) {
            std::fprintf(f, j == 0 ? "%.4f" : " %.4f",
                         surface_albedo(longitude, albedo_cell_latitude(j), month));
        }
        std::fputc('\n', f);
    }
    finish(opt, f, name);
}

constexpr char series_name[] = "example_series.dat";

void write_parameter_file(const options& opt) {
    const std::string text = parameter_file_text({"500.0", "43.93", "5.71", "1", "0.05", series_name},
                                                 "o3_avk run parameters (example station, generated)");
    std::FILE* f = create(opt, parameter_file_name);
    std::fputs(text.c_str(), f);
    finish(opt, f, parameter_file_name);
}

// Years a series spans at most: a longer one is sampled more often instead,
// so that every generated time is one a station could have (500 000 records
// then run to 2029, not to 2730).
constexpr int most_series_years = 20;
constexpr long most_twice_daily_records = 13000;  // about 18.7 years, clouds aside
constexpr double clear_share = 0.95;

int measurements_per_day(long records) {
    if (records <= most_twice_daily_records) return 2;
    return static_cast<int>(std::ceil(static_cast<double>(records) / (clear_share * 365.25 * most_series_years)));
}

// From 2010 on, with a seasonal ozone cycle, day-to-day weather noise and now
// and then a missed measurement: twice daily (sunrise and sunset) for up to
// most_twice_daily_records records, spread over the day for more.
void write_series(const options& opt, random_source& random) {
    std::FILE* f = create(opt, series_name);
    const int per_day = measurements_per_day(opt.records);
    int year = 2010;
    int day = 1;
    long written = 0;
    while (written < opt.records) {
        for (int k = 0; k < per_day && written < opt.records; ++k) {
            if (random.uniform() < 1.0 - clear_share) continue;  // clouds
            const double fraction = per_day == 2 ? (k == 0 ? 0.27 : 0.73) + 0.02 * (random.uniform() - 0.5)
                                                 : (k + 0.25 + 0.5 * random.uniform()) / per_day;
            const double column = 320.0 + 45.0 * std::cos(2.0 * pi * (day - 90.0) / days_per_year) +
                                  18.0 * random.normal();
            std::fprintf(f, "%d %.5f %.1f\n", year, day + fraction, column);
            ++written;
        }
        if (++day > (is_leap_year(year) ? 366 : 365)) {
            day = 1;
            ++year;
        }
    }
    finish(opt, f, series_name);
}

// The files this tool writes, in the order it writes them.
std::vector<std::string> written_file_names() {
    std::vector<std::string> names;
    for (int band = 1; band <= band_count; ++band) names.push_back(band_table_file_name(band));
    for (int month = 1; month <= month_count; ++month) names.push_back(albedo_file_name(month));
    names.push_back(parameter_file_name);
    names.push_back(series_name);
    return names;
}

// Far beyond what a run reads (500000), but a count a file system can hold.
constexpr unsigned long long max_records = 100000000;

constexpr tool::command make_inputs_command{
    "o3_avk_make_inputs", "DIRECTORY [--records N] [--seed S] [--fills column|kernel] [--force]",
    "Writes a complete, synthetic set of o3_avk inputs into DIRECTORY (created when missing):\n"
    "the 18 band tables, the 12 albedo maps, a parameter file and a measurement series.\n"
    "      --records=N  records in the series (default 730, at most 100000000)\n"
    "      --seed=S     the seed of the series' random columns (default 1)\n"
    "      --fills=HOW  how the band tables mark a missing entry: column (the default), a\n"
    "                   column of 0 (below 1e17) and kernel numbers of 0; kernel, 999 in all\n"
    "                   60 kernel numbers and the column a present entry has\n"
    "      --force      overwrite the files of an earlier set in DIRECTORY (without it, a\n"
    "                   DIRECTORY that holds any of them is refused)\n"
    "  -h, --help       this text\n"
    "      --version    the version\n"
    "Exit status: 0 written, 1 a file could not be written, 2 usage error.\n",
    1};

// A whole number of digits only (strtoull would take "-5" as a huge number).
std::optional<unsigned long long> count_argument(const std::string& text, unsigned long long most) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    if (errno == ERANGE || value > most) return std::nullopt;
    return value;
}

int usage_error(const std::string& why) { return tool::usage_error(make_inputs_command, why); }

}  // namespace

int main(int argc, char** argv) {
    std::optional<std::string> records_text, seed_text, fills_text;
    bool force = false;
    std::vector<std::string> operands;
    if (const auto status = tool::parse_command_line(argc, argv, make_inputs_command,
                                                     {{0, "records", &records_text},
                                                      {0, "seed", &seed_text},
                                                      {0, "fills", &fills_text},
                                                      {0, "force", nullptr, &force}},
                                                     operands)) {
        return *status;
    }
    if (operands.empty()) return usage_error("no DIRECTORY given");
    options opt;
    opt.directory = operands[0];
    if (records_text) {
        const auto records = count_argument(*records_text, max_records);
        if (!records) return usage_error("--records takes a whole number from 0 to " + std::to_string(max_records));
        opt.records = static_cast<long>(*records);
    }
    if (seed_text) {
        const auto seed = count_argument(*seed_text, ~0ull);
        if (!seed) return usage_error("--seed takes a whole number");
        opt.seed = *seed;
    }
    if (fills_text) {
        if (*fills_text == "column") {
            opt.fills = fill_marking::column;
        } else if (*fills_text == "kernel") {
            opt.fills = fill_marking::kernel;
        } else {
            return usage_error("--fills takes column or kernel, not '" + *fills_text + "'");
        }
    }
    try {
        std::error_code error;
        std::filesystem::create_directories(opt.directory, error);
        if (error) throw run_error(opt.directory, 0, "cannot create the directory: " + error.message());
        if (!force) {
            std::vector<std::string> present;
            for (const std::string& name : written_file_names()) {
                if (std::filesystem::exists(path_of(opt, name), error)) present.push_back(name);
            }
            if (!present.empty()) {
                throw run_error(opt.directory, 0,
                                "the directory already holds " + present.front() +
                                    (present.size() > 1 ? " and " + std::to_string(present.size() - 1) + " more" : "") +
                                    " of the files this tool writes; --force overwrites them");
            }
        }
        random_source random{opt.seed};
        for (int band = 1; band <= band_count; ++band) write_band_table(opt, band);
        for (int month = 1; month <= month_count; ++month) write_albedo_map(opt, month);
        write_parameter_file(opt);
        write_series(opt, random);
    } catch (const run_error& e) {
        tool::report_error(make_inputs_command, e.what());
        return tool::exit_failure;
    }
    return tool::exit_ok;
}
