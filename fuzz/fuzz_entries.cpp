#include "fuzz_entries.h"

#include <array>
#include <memory>
#include <string_view>

#include "albedo/albedo_climatology.h"
#include "io/measurement_series.h"
#include "io/run_error.h"
#include "io/run_parameters.h"
#include "io/text_input.h"
#include "tables/band_table.h"

namespace o3avk::fuzzing {

namespace {

constexpr std::size_t max_operations = 16;
constexpr std::size_t max_block = 200;

std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace

void free_format_reader(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return;
    const std::size_t operations = std::min<std::size_t>(data[0] % max_operations + 1, size - 1);
    const std::uint8_t* program = data + 1;
    text_input input = text_input::from_text("fuzz.dat", as_text(data + 1 + operations, size - 1 - operations));
    std::array<double, max_block> reals{};
    std::array<std::int32_t, 4> integers{};
    std::array<char, 64> field{};
    for (std::size_t i = 0; i < operations; ++i) {
        const unsigned op = program[i] & 3u;
        const unsigned argument = program[i] >> 2;
        read_status status = read_status::done;
        switch (op) {
            case 0:
                status = input.read_values({real_block(reals.data(), argument % max_block + 1)});
                break;
            case 1:
                status = input.read_values({integer_item(integers[0]), real_item(reals[0]),
                                            integer_item(integers[1]), real_block(reals.data() + 1, argument % 8)});
                break;
            case 2:
                status = input.skip_line();
                break;
            default:
                status = input.read_text_field(std::span<char>(field.data(), argument % field.size()));
                break;
        }
        if (status == read_status::read_error) {
            try {
                input.require(status, "fuzz");
            } catch (const run_error&) {
            }
        }
        if (status != read_status::done) return;
    }
}

void input_parsers(const std::uint8_t* data, std::size_t size) {
    static const auto series = std::make_unique<measurement_series>();
    static const auto table = std::make_unique<band_table>();
    static const auto map = std::make_unique<albedo_map>();
    const std::string_view text = as_text(data, size);
    try {
        text_input input = text_input::from_text(parameter_file_name, text);
        const run_parameters p = read_run_parameters(input);
        check_run_parameters(p);
        trimmed_series_file_name(p);
    } catch (const run_error&) {
    }
    try {
        text_input input = text_input::from_text("series.dat", text);
        read_measurement_series(input, *series);
    } catch (const run_error&) {
    }
    try {
        text_input input = text_input::from_text("o3_avk_lat_01.dat", text);
        read_band_table(input, *table);
    } catch (const run_error&) {
    }
    try {
        text_input input = text_input::from_text("albedo_01_494nm.dat", text);
        read_albedo_map(input, *map);
    } catch (const run_error&) {
    }
}

}  // namespace o3avk::fuzzing
