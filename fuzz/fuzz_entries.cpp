// SPDX-License-Identifier: BSD-3-Clause
#include "fuzz_entries.h"

#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <bit>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <o3avk/albedo_maps.h>
#include <o3avk/band_tables.h>
#include <o3avk/errors.h>
#include <o3avk/inputs.h>
#include <o3avk/interpolation.h>
#include <o3avk/kernels.h>
#include <o3avk/output_reader.h>

namespace o3avk::fuzzing {

namespace {

// Turns raw bytes into reads, edited tables, site kernels and records, then checks that two ways
// of getting one result agree to the bit. The reader targets trap on a difference themselves; the
// engine targets return false and leave the reaction to the caller. Most targets take their bytes
// through byte_source, so the number and order of its calls are the input format: changing them
// changes what a kept input means. The large tables are function statics that live on between
// calls, so two calls of one target must not overlap.
constexpr std::size_t max_operations = 16;
// Size of the buffer for reals. An operation's argument has six bits, so the longest block asked
// for is 64 values.
constexpr std::size_t max_block = 200;

std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace

namespace {

// Runs the read program of `data` and records every outcome: statuses, the
// bits of every value read, the lines read and the diagnostics.
std::string reader_trace(const std::uint8_t* data, std::size_t size, bool plain_lines) {
    // One to 16 operations, but no more than the bytes that follow the first; a single byte gives
    // none. Needs size of at least 1, since size - 1 would wrap at 0.
    const std::size_t operations = std::min<std::size_t>(data[0] % max_operations + 1, size - 1);
    const std::uint8_t* program = data + 1;
    text_input input = text_input::from_text("fuzz.dat", as_text(data + 1 + operations, size - 1 - operations));
    input.use_plain_line_path(plain_lines);
    std::array<double, max_block> reals{};
    std::array<std::int32_t, 4> integers{};
    std::array<char, 64> field{};
    std::string trace;
    for (std::size_t i = 0; i < operations; ++i) {
        // The low two bits choose the read and the upper six its argument: the byte 21 is read 1
        // with argument 5, an integer, a real, an integer and a block of five reals.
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
                // The length runs from 0 to 63, so an empty field is tried too.
                status = input.read_text_field(std::span<char>(field.data(), argument % field.size()));
                break;
        }
        trace += std::to_string(static_cast<int>(status)) + "@" + std::to_string(input.lines_read()) + ";";
        if (status == read_status::read_error) {
            try {
                // Called for its exception: the message goes into the trace, so both line paths
                // must also word the failure alike.
                input.require(status, "fuzz");
            } catch (const run_error& e) {
                trace += e.what();
            }
        }
        // Whatever ended the program, the trace below still takes in the values stored up to then.
        if (status != read_status::done) break;
    }
    // The buffers are written out whole, as bit patterns, so a value stored before a failure, the
    // sign of a zero or a NaN's payload counts as a difference.
    for (double v : reals) trace += std::to_string(std::bit_cast<std::uint64_t>(v)) + ",";
    for (std::int32_t v : integers) trace += std::to_string(v) + ",";
    trace.append(field.data(), field.size());
    return trace;
}

}  // namespace

// An empty input has no byte to choose the operations and must not reach reader_trace.
void free_format_reader(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return;
    // The plain-line path must give exactly what the general scan gives.
    if (reader_trace(data, size, true) != reader_trace(data, size, false)) __builtin_trap();
}

namespace {

// The fast number path must give the general conversion's bits for every
// token it takes.
void check_fast_numbers(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t begin = text.find_first_not_of(" \t\r\n,/", pos);
        if (begin == std::string_view::npos) return;
        // The last token has no separator after it; min turns the npos of the search into the end
        // of the text.
        const std::size_t end = std::min(text.find_first_of(" \t\r\n,/", begin), text.size());
        pos = end;
        std::string token(text.substr(begin, end - begin));
        double fast = 0.0;
        // Tokens the fast path declines are skipped: the check is on the values it gives, not on
        // how many tokens it takes.
        if (token.size() > 64 || !parse_real_fast(token, fast)) continue;
        // std::from_chars accepts no leading plus sign and knows only e as the exponent letter, so
        // +1D2 is rewritten as 1e2 before the comparison.
        if (token.front() == '+') token.erase(0, 1);
        for (char& c : token) {
            if (c == 'd' || c == 'D' || c == 'q' || c == 'Q') c = 'e';
        }
        double general = 0.0;
        const auto [at, error] = std::from_chars(token.data(), token.data() + token.size(), general);
        // The general conversion must use up the whole token without a range error. A token that
        // the fast path takes and from_chars refuses or reads only in part is therefore a failure
        // as well.
        if (error != std::errc() || at != token.data() + token.size() ||
            std::bit_cast<std::uint64_t>(fast) != std::bit_cast<std::uint64_t>(general)) {
            __builtin_trap();
        }
    }
}

}  // namespace

void input_parsers(const std::uint8_t* data, std::size_t size) {
    // Allocated once and reused by later calls. What an earlier input left in them does not matter
    // here, as their values are not compared.
    static const auto series = std::make_unique<measurement_series>();
    static const auto table = std::make_unique<band_table>();
    static const auto map = std::make_unique<albedo_map>();
    const std::string_view text = as_text(data, size);
    check_fast_numbers(text);
    // Each parser has a try block of its own, so a text refused as one kind of file still goes to
    // the others. A run_error is an accepted outcome; any other exception leaves the function.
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

namespace {

// Bytes taken in order; zeros once they run out.
class byte_source {
public:
    // Keeps a pointer to the caller's bytes without copying them, so they must outlive the source.
    byte_source(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    unsigned next() { return position_ < size_ ? data_[position_++] : 0u; }
    // Takes two bytes and gives 0 to 1 with both ends included: two bytes of 255 give 65535 /
    // 65535.0 = 1, and a source that has run out gives 0.
    double unit() { return (next() * 256u + next()) / 65535.0; }
    bool exhausted() const { return position_ >= size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

constexpr int most_records = 16;

// The smooth kernel every engine target starts from, shaped by two numbers.
struct smooth_shape {
    double slope = 0.0, curve = 0.0;
};

smooth_shape read_smooth_shape(byte_source& bytes) {
    smooth_shape shape;
    // Takes four bytes in all, slope before curve.
    shape.slope = bytes.unit();
    shape.curve = bytes.unit();
    return shape;
}

double smooth_value(const smooth_shape& shape, int level, int albedo, int wavelength, int day, int ozone) {
    // No term is negative, so the value is at least 0.1. The day term rises and falls: it is 0.09
    // at day node 3 and 0 again at node 4.
    return 0.1 + shape.slope * level / level_count + 0.2 * albedo + 0.03 * wavelength * shape.curve +
           0.01 * day * (day % 4) + 0.002 * ozone * ozone;
}

void fill_smooth(site_kernel& kernel, const smooth_shape& shape) {
    for (int a = 0; a < albedo_node_count; ++a)
        for (int w = 0; w < wavelength_node_count; ++w)
            for (int d = 0; d < day_node_count; ++d)
                for (int o = 0; o < ozone_node_count; ++o)
                    for (int l = 0; l < level_count; ++l) kernel.at(l, a, w, d, o) = smooth_value(shape, l, a, w, d, o);
}

// The kinds of entry_value other than the smooth one.
constexpr unsigned special_entry_kinds = 10;

// One entry's 60 levels, of the kind the byte chooses.
double entry_value(unsigned kind, double smooth, int level) {
    // Kinds 10 to 15 are the smooth value, so a free byte leaves 6 of 16 entries plain. The cases
    // from 1 to 3 stand just below, on and just above the limit, where a wrong comparison would
    // show.
    switch (kind % 16) {
        case 0: return missing_fill_value;
        case 1: return std::nextafter(missing_value_limit, 0.0);
        case 2: return missing_value_limit;
        case 3: return std::nextafter(missing_value_limit, 2000.0);
        // Zeros of alternating sign, which == could not tell apart but the comparison of bits
        // does.
        case 4: return level % 2 ? 0.0 : -0.0;
        case 5: return -0.0;
        case 6: return smooth * 1e300;
        case 7: return smooth * 1e-300;
        case 8: return level % 2 ? 5e31 : -5e31;
        // Cases 9 and 8 vary along the levels of one entry. In case 9 a smooth value of 0.3 gives
        // 996.8 and one of 0.6 gives 997.1, so a single entry can lie on both sides of 997.
        case 9: return 996.5 + smooth;
        default: return smooth;
    }
}

// A day or a column: on a node, a node's neighbour, between nodes, outside.
double coordinate(byte_source& bytes, const double* nodes, int count, double low, double high) {
    const unsigned choice = bytes.next();
    // The node's byte is taken for every choice, also for those that do not use it. A coordinate
    // thus costs two bytes, or four when unit() is called.
    const double node = nodes[bytes.next() % static_cast<unsigned>(count)];
    switch (choice % 5) {
        case 0: return node;
        case 1: return std::nextafter(node, -1e9);
        case 2: return std::nextafter(node, 1e9);
        case 3: return nodes[0] + bytes.unit() * (nodes[count - 1] - nodes[0]);
        // The range from low to high is meant to reach past the nodes, for example days from -30
        // to 400.
        default: return low + bytes.unit() * (high - low);
    }
}

// The run's wavelength: a node or anywhere between the first and the last.
double run_wavelength(byte_source& bytes) {
    const unsigned choice = bytes.next();
    // An odd byte picks a node by its upper bits, so 7 picks index 3 % wavelength_node_count; an
    // even one takes two more bytes for a point in the range.
    return choice % 2 ? wavelength_grid[choice / 2 % wavelength_node_count]
                      : wavelength_min + bytes.unit() * (wavelength_max - wavelength_min);
}

// The run's wavelength and albedo, with a fixed albedo of exactly 0 or 1 (an
// albedo node) in two of three cases and monthly albedos of 0 in one of four.
run_parameters parameters_at_the_nodes(byte_source& bytes, monthly_albedo& albedo) {
    run_parameters parameters;
    parameters.wavelength = run_wavelength(bytes);
    parameters.albedo_source = bytes.next() % 2 ? climatology_albedo_source : fixed_albedo_source;
    const unsigned albedo_choice = bytes.next();
    // Remainder 2 alone takes two more bytes for a value between the nodes.
    parameters.fixed_albedo = albedo_choice % 3 == 0 ? 0.0 : albedo_choice % 3 == 1 ? 1.0 : bytes.unit();
    // Filled for either albedo source, so the source chosen does not shift the bytes that follow.
    // A month takes one byte, or three when its value is not forced to 0.
    for (double& a : albedo) a = bytes.next() % 4 == 0 ? 0.0 : bytes.unit();
    return parameters;
}

// Up to `most` records from the bytes (on, near, between and outside the
// nodes): true when the engine gives the straightforward computation's bits
// at every level, in each of `modes`.
bool engine_matches_on_records(const run_parameters& parameters, const site_kernel& kernel,
                               const monthly_albedo& albedo, byte_source& bytes, int most,
                               std::initializer_list<gap_mode> modes) {
    // One engine per mode, in the order of `modes`; the index e below relies on that order. They
    // are built once and then serve every record.
    std::vector<std::unique_ptr<record_kernel_engine>> engines;
    for (const gap_mode mode : modes) {
        engines.push_back(std::make_unique<record_kernel_engine>(parameters, kernel, albedo, mode));
    }
    // The scratch, the workspace and the state are shared by the records and the modes, so a
    // result that wrongly depends on what an earlier record left there can show up as a
    // difference.
    record_kernel_scratch scratch;
    static const auto workspace = std::make_unique<kernel_workspace>();
    interpolation_state state;
    // Stops when the bytes run out. An input that ends before the first record compares nothing
    // and counts as a match; one that ends within a record has the rest of it filled with zeros.
    for (int r = 0; r < most && !bytes.exhausted(); ++r) {
        measurement_record record;
        record.year = 2000 + r;
        record.day_number = coordinate(bytes, day_grid.data(), day_node_count, -30.0, 400.0);
        record.ozone_column = coordinate(bytes, ozone_grid.data(), ozone_node_count, 0.0, 900.0);
        std::size_t e = 0;
        for (const gap_mode mode : modes) {
            // Both start at zero, so a level that only one side writes is compared with a known
            // value.
            kernel_profile expected{}, actual{};
            compute_record_kernel(record, parameters, kernel, albedo, mode, *workspace, state, expected);
            engines[e++]->compute(record, actual, scratch);
            for (int l = 0; l < level_count; ++l) {
                // Bits, not ==: a NaN must match a NaN, which == would deny, and -0.0 must not
                // pass for 0.0.
                if (std::bit_cast<std::uint64_t>(actual[l]) != std::bit_cast<std::uint64_t>(expected[l])) return false;
            }
        }
    }
    return true;
}

// The deduced type is an initializer_list. Its array lives as long as this namespace-scope object,
// so the list can be passed on by value.
constexpr auto both_modes = {gap_mode::skip, gap_mode::legacy};

}  // namespace

// One byte per table entry comes before the run's parameters and the records. If the input ends
// within the table, the remaining entries get kind 0, the fill value, and no record is left to
// compare, so only an input longer than the table tests the engine.
bool engine_matches_reference_on_every_entry(const std::uint8_t* data, std::size_t size) {
    byte_source bytes(data, size);
    static const auto kernel = std::make_unique<site_kernel>();
    const smooth_shape shape = read_smooth_shape(bytes);
    for (int a = 0; a < albedo_node_count; ++a) {
        for (int w = 0; w < wavelength_node_count; ++w) {
            for (int d = 0; d < day_node_count; ++d) {
                for (int o = 0; o < ozone_node_count; ++o) {
                    const unsigned kind = bytes.next();
                    for (int l = 0; l < level_count; ++l) {
                        // Every level of every entry is written, so nothing of the previous input
                        // stays in the static kernel.
                        kernel->at(l, a, w, d, o) = entry_value(kind, smooth_value(shape, l, a, w, d, o), l);
                    }
                }
            }
        }
    }
    run_parameters parameters;
    parameters.wavelength = run_wavelength(bytes);
    parameters.albedo_source = bytes.next() % 2 ? climatology_albedo_source : fixed_albedo_source;
    // From -0.4 to 1.5, so the albedo also falls outside the two nodes 0 and 1.
    parameters.fixed_albedo = -0.4 + 1.9 * bytes.unit();
    monthly_albedo albedo{};
    for (double& a : albedo) a = bytes.unit();

    return engine_matches_on_records(parameters, *kernel, albedo, bytes, most_records, both_modes);
}

namespace {

constexpr int most_entries = 8;
constexpr int most_patches = 8;
// Few, so that an input costs about one engine.
constexpr int most_few_records = 4;

// An even byte, or none left, means skip.
gap_mode mode_of(byte_source& bytes) { return bytes.next() % 2 ? gap_mode::legacy : gap_mode::skip; }

}  // namespace

bool engine_matches_reference_on_entries(const std::uint8_t* data, std::size_t size) {
    byte_source bytes(data, size);
    static const auto kernel = std::make_unique<site_kernel>();
    const gap_mode mode = mode_of(bytes);
    // Resets the static kernel before the entries are laid over it; without this the entries of
    // the previous input would remain.
    fill_smooth(*kernel, read_smooth_shape(bytes));
    const int entries = static_cast<int>(bytes.next() % (most_entries + 1));
    for (int e = 0; e < entries; ++e) {
        // Reduced to 0 to 9, so an entry laid here is never the plain smooth value already in
        // place.
        const unsigned kind = bytes.next() % special_entry_kinds;
        // The mask is 1, 2 or 3 and never 0, so an entry changes at least one albedo node.
        const unsigned albedo_nodes = bytes.next() % 3 + 1;  // bit 0: albedo 0, bit 1: albedo 1
        const int w = static_cast<int>(bytes.next() % wavelength_node_count);
        const int d = static_cast<int>(bytes.next() % day_node_count);
        const int o = static_cast<int>(bytes.next() % ozone_node_count);
        for (int a = 0; a < albedo_node_count; ++a) {
            if (!(albedo_nodes & (1u << a))) continue;
            // Starts from the value now in the table, so entries that hit the same place build on
            // each other: kind 6 twice multiplies by 1e300 twice and overflows to infinity.
            for (int l = 0; l < level_count; ++l) kernel->at(l, a, w, d, o) = entry_value(kind, kernel->at(l, a, w, d, o), l);
        }
    }
    monthly_albedo albedo{};
    const run_parameters parameters = parameters_at_the_nodes(bytes, albedo);
    // The list holds a single mode, so one engine is built.
    return engine_matches_on_records(parameters, *kernel, albedo, bytes, most_few_records, {mode});
}

namespace {

// A complete, valid band table (1320 lines) or albedo map (360 lines), some
// lines in the repeat form.
std::vector<std::string> valid_table_lines(bool band, byte_source& bytes) {
    std::vector<std::string> lines;
    const unsigned repeat_every = bytes.next() % 7 + 2;
    if (band) {
        for (int b = 0; b < band_block_count; ++b) {
            lines.push_back("# block " + std::to_string(b));
            for (int o = 0; o < ozone_node_count; ++o) {
                if (lines.size() % repeat_every == 0) {
                    // One column and 60 kernel values, as many as the written-out line has.
                    lines.push_back("1e19 60*0.5");
                    continue;
                }
                std::string line = (o == 0 ? "0.9e17" : "1e19");
                // Mixes two spellings: every third value, from the first on, has an exponent.
                for (int k = 0; k < level_count; ++k) line += k % 3 ? " 0.25" : " 1.5E-01";
                lines.push_back(line);
            }
        }
    } else {
        for (int i = 0; i < albedo_map_longitude_count; ++i) {
            // The count is 0 at the start, so the first line of a map always has the repeat form.
            if (lines.size() % repeat_every == 0) {
                lines.push_back("180*0.3");
                continue;
            }
            std::string line;
            for (int j = 0; j < albedo_map_latitude_count; ++j) line += j ? " 0.05" : "0.85";
            lines.push_back(line);
        }
    }
    return lines;
}

// Tokens at the edge of what a reader takes: repeat counts that are zero, lack a value or exceed a
// 32-bit integer, and numbers too large or too small for a double. They are chosen by index, so a
// change in their order or number changes what kept inputs do.
constexpr const char* odd_tokens[] = {"/",    ",",     "*",     "3*",   "0*1", "1e400", "-0",   "nan",
                                      "\t",  "\r",   "x",     "",     "1e17", "1D2",  "+.5",  "2147483648*1",
                                      "1,,2", "' '",   "\x00", "60*",  "-",   "5*/",  "1e-400", "0x10"};

// One edit of the lines, described by four bytes.
void apply_edit(std::vector<std::string>& lines, byte_source& bytes) {
    if (lines.empty()) return;
    const std::size_t at = (bytes.next() * 256u + bytes.next()) % lines.size();
    const unsigned op = bytes.next();
    const unsigned payload = bytes.next();
    std::string& line = lines[at];
    // Scales the payload to the line, always short of its end: 128 in a line of 100 characters
    // gives 50.
    const std::size_t position = line.empty() ? 0 : payload * line.size() / 256;
    switch (op % 6) {
        case 0: lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at)); break;
        // Inserting an element of the vector into itself is allowed, but insert and erase may
        // leave `line` dangling, so no case uses it after them.
        case 1: lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), line); break;
        case 2: line.resize(position); break;
        // The position may lie inside a number, which the added blanks then split in two.
        case 3: line.insert(position, std::string(" ") + odd_tokens[payload % std::size(odd_tokens)] + " "); break;
        case 4: line.clear(); break;
        default: {
            // Replace the token around `position`.
            const std::size_t begin = line.rfind(' ', position);
            // In "1e19 60*0.5" payload 128 gives position 5, so from is 5 and end is 11, and token
            // 128 >> 3 = 16 makes the line "1e19 1,,2". In an empty line both are 0 and the token
            // becomes the line.
            const std::size_t from = begin == std::string::npos ? 0 : begin + 1;
            const std::size_t end = std::min(line.find(' ', from), line.size());
            line.replace(from, end - from, odd_tokens[(payload >> 3) % std::size(odd_tokens)]);
        }
    }
}

// The values and the diagnostic of reading `text` as a band table or map.
std::string table_read_trace(bool band, const std::string& text, bool plain_lines) {
    static const auto table = std::make_unique<band_table>();
    static const auto map = std::make_unique<albedo_map>();
    std::string trace;
    text_input input = text_input::from_text(band ? "o3_avk_lat_01.dat" : "albedo_01_494nm.dat", text);
    input.use_plain_line_path(plain_lines);
    try {
        if (band) {
            *table = band_table{};
            read_band_table(input, *table);
        } else {
            // Gives both passes the same starting content, as the static map lives on between
            // them. Without it, a value the second pass failed to store would still be there from
            // the first and hide the difference.
            map->values.fill(-7.0);
            read_albedo_map(input, *map);
        }
    } catch (const run_error& e) {
        trace = e.what();
    }
    // Added after a failure as well, so both passes must stop at the same line with the same
    // values stored.
    trace += "@" + std::to_string(input.lines_read()) + ";";
    const auto add = [&](const double* values, std::size_t n) {
        std::uint64_t digest = 1469598103934665603ull;
        // Multiplying after each xor makes the digest depend on the order of the values. The
        // factor is odd, so each step is reversible modulo 2^64 and tables that differ in a single
        // value always get different digests.
        for (std::size_t i = 0; i < n; ++i) digest = (digest ^ std::bit_cast<std::uint64_t>(values[i])) * 1099511628211ull;
        trace += std::to_string(digest);
    };
    if (band) {
        add(table->column.data(), table->column.size());
        add(table->kernel.values.data(), table->kernel.values.size());
    } else {
        add(map->values.data(), map->values.size());
    }
    return trace;
}

}  // namespace

void edited_tables(const std::uint8_t* data, std::size_t size) {
    byte_source bytes(data, size);
    // An even first byte means a band table.
    const bool band = bytes.next() % 2 == 0;
    std::vector<std::string> lines = valid_table_lines(band, bytes);
    // An edit takes four bytes, so 64 edits use up to 256 and leave the rest of a longer input for
    // the line ends.
    for (int edit = 0; edit < 64 && !bytes.exhausted(); ++edit) apply_edit(lines, bytes);
    std::string text;
    // Once the bytes have run out next() gives 0, and the remaining lines end in \r\n.
    for (const std::string& line : lines) text += line + (bytes.next() % 16 == 0 ? "\r\n" : "\n");
    if (table_read_trace(band, text, true) != table_read_trace(band, text, false)) __builtin_trap();
}

namespace {

// One patch's value at a level.
double patch_value(unsigned kind, double smooth) {
    // `smooth` is the value now in the table, so overlapping patches combine: kind 5 twice
    // restores the sign, and a NaN stays NaN under kinds 4, 5 and 7.
    switch (kind % 8) {
        case 0: return missing_fill_value;
        case 1: return missing_value_limit;
        case 2: return std::nextafter(missing_value_limit, 0.0);
        case 3: return std::nan("");
        case 4: return smooth * 1e300;
        case 5: return -smooth;
        case 6: return 996.5;
        default: return smooth * 3.0;
    }
}

// A range [first, last] of `count` nodes from two bytes.
std::pair<int, int> node_range(byte_source& bytes, int count) {
    // Both ends are included and put in order, so a range holds at least one node: bytes 7 and 3
    // for the 60 levels give 3 to 7.
    const int a = static_cast<int>(bytes.next() % static_cast<unsigned>(count));
    const int b = static_cast<int>(bytes.next() % static_cast<unsigned>(count));
    return {std::min(a, b), std::max(a, b)};
}

}  // namespace

bool engine_matches_reference_on_patches(const std::uint8_t* data, std::size_t size) {
    byte_source bytes(data, size);
    static const auto kernel = std::make_unique<site_kernel>();
    const gap_mode mode = mode_of(bytes);
    // As with the entries, the static kernel must be made smooth again before the patches change
    // it.
    fill_smooth(*kernel, read_smooth_shape(bytes));
    const int patches = static_cast<int>(bytes.next() % (most_patches + 1));
    for (int p = 0; p < patches; ++p) {
        const unsigned kind = bytes.next();
        const unsigned albedo_nodes = bytes.next() % 3 + 1;  // bit 0: albedo 0, bit 1: albedo 1
        const auto [w0, w1] = node_range(bytes, wavelength_node_count);
        const auto [d0, d1] = node_range(bytes, day_node_count);
        const auto [o0, o1] = node_range(bytes, ozone_node_count);
        const auto [l0, l1] = node_range(bytes, level_count);
        for (int a = 0; a < albedo_node_count; ++a) {
            if (!(albedo_nodes & (1u << a))) continue;
            for (int w = w0; w <= w1; ++w)
                for (int d = d0; d <= d1; ++d)
                    for (int o = o0; o <= o1; ++o)
                        for (int l = l0; l <= l1; ++l) kernel->at(l, a, w, d, o) = patch_value(kind, kernel->at(l, a, w, d, o));
        }
    }
    monthly_albedo albedo{};
    const run_parameters parameters = parameters_at_the_nodes(bytes, albedo);
    return engine_matches_on_records(parameters, *kernel, albedo, bytes, most_few_records, {mode});
}

namespace {

// The bytes as a file of their own, in memory: the reader opens a path.
class memory_file {
public:
    memory_file(const std::uint8_t* data, std::size_t size) : fd_(::memfd_create("output", MFD_CLOEXEC)) {
        for (std::size_t done = 0; fd_ >= 0 && done < size;) {
            // write may take only part of the bytes, hence the loop. If it fails, the file stays
            // shorter, which is still the same file for both passes.
            const ssize_t n = ::write(fd_, data + done, size - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
    }
    ~memory_file() {
        if (fd_ >= 0) ::close(fd_);
    }
    // The object owns the descriptor; a copy would close it a second time.
    memory_file(const memory_file&) = delete;
    memory_file& operator=(const memory_file&) = delete;
    bool ok() const { return fd_ >= 0; }
    // Opening this path gives a new file position at the start, although the writes left fd_ at
    // the end. The path is valid only while the object lives.
    std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

private:
    int fd_;
};

bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// What one pass of the reader gave: the records' dates (all fields with
// `full`), where it stopped and why.
struct output_pass {
    std::vector<output_record> records;
    long last_line = 0;
    std::string failure;
};

output_pass read_pass(const std::string& path, bool full) {
    output_pass pass;
    try {
        output_reader reader(path);
        output_record record;
        while (full ? reader.next(record) : reader.next_dates(record)) pass.records.push_back(record);
        pass.last_line = reader.line_number();
    } catch (const run_error& e) {
        // The records read before the failure are kept. Only a run_error is caught, so any other
        // exception ends the target.
        pass.failure = e.what();
    }
    return pass;
}

}  // namespace

void output_reader_passes(const std::uint8_t* data, std::size_t size) {
    const memory_file file(data, size);
    // Without a memory file there is nothing to read, and that says nothing about the reader.
    if (!file.ok()) return;
    const output_pass full = read_pass(file.path(), true), dates = read_pass(file.path(), false);
    // The quick first pass sees the records the full one reads, with the same
    // dates; it may read on past a line only the full pass finds damaged.
    if (dates.records.size() < full.records.size()) __builtin_trap();
    // The index also stays within dates.records, which the check above has shown to be at least as
    // long.
    for (std::size_t i = 0; i < full.records.size(); ++i) {
        const output_record& a = full.records[i];
        const output_record& b = dates.records[i];
        if (a.year != b.year || !same_bits(a.day_number, b.day_number)) __builtin_trap();
        // A value is a number below the fill's 997, or missing.
        for (const double v : a.kernel) {
            // NaN stands for missing and is let through first; it would otherwise fail the
            // comparison with 997.
            if (!std::isnan(v) && !(v < 997.0)) __builtin_trap();
        }
    }
    // The counts must agree only when both passes reach the end. If the full pass stops at a
    // damaged fifth record with four read, the quick one may have gone on to ten.
    if (full.failure.empty() && dates.failure.empty() && dates.records.size() != full.records.size()) __builtin_trap();
}

}  // namespace o3avk::fuzzing
