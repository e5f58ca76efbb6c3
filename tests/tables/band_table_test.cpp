// SPDX-License-Identifier: BSD-3-Clause
#include "tables/band_table.h"

#include <gtest/gtest.h>

#include <o3avk/errors.h>
#include <o3avk/inputs.h>
#include "support/table_fixtures.h"
#include "support/throws_message.h"

namespace o3avk {
namespace {

using testing::band_table_text;

// Band centres lie 10 degrees apart from -85 up, so latitude 0 gives (0 + 85) / 10 = 8.5 and band
// 9. The ends differ: -85 stays as it is in band 1, while 85 becomes 84.99, which keeps the index
// at 17 and leaves band 18 as its upper neighbour.
TEST(BandSelection, ClampsAndBracketsTheLatitude) {
    const struct {
        double latitude, clamped;
        int band;
    } cases[] = {
        {-90, -84.99, 1}, {-85.5, -84.99, 1}, {-85, -85, 1},   {-75, -75, 2},
        {-75.0001, -75.0001, 1}, {0, 0, 9},  {5, 5, 10},       {4.999, 4.999, 9},
        {84.98, 84.98, 17}, {85, 84.99, 17}, {89.9, 84.99, 17}, {90, 84.99, 17},
        {-84.995, -84.995, 1}, {84.995, 84.995, 17},  // inside -85 to 85: as they are
    };
    for (const auto& c : cases) {
        const double clamped = clamp_latitude(c.latitude);
        EXPECT_EQ(clamped, c.clamped) << c.latitude;
        EXPECT_EQ(find_band_index(clamped), c.band) << c.latitude;
    }
    // NaN lies on neither side of a bound, and the index expected for it is 0, below the first
    // band.
    EXPECT_EQ(find_band_index(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(BandSelection, NamesTheFiles) {
    EXPECT_EQ(band_table_file_name(1), "o3_avk_lat_01.dat");
    EXPECT_EQ(band_table_file_name(18), "o3_avk_lat_18.dat");
}

// Packs the five indices into one number, two decimal digits for each of d, o and k: (1, 4, 11, 9,
// 59) gives 14110959. Two swapped indices therefore show up as a wrong value.
double code(int a, int w, int d, int o, int k) { return ((((a * 10 + w) * 100 + d) * 100 + o) * 100) + k; }

TEST(ReadBandTable, PlacesEveryNumberByTheLineOrder) {
    const std::string text = band_table_text(code, [](int a, int w, int d, int o) {
        return 1e17 + a * 1e16 + w * 1e15 + d * 1e14 + o * 1e13;
    });
    auto table = std::make_unique<band_table>();
    // The extra line must stay unread: the reader stops after the fixed number of lines, which the
    // lines_read() check confirms.
    text_input input = text_input::from_text("o3_avk_lat_05.dat", text + "trailing words are never read\n");
    read_band_table(input, *table);
    EXPECT_EQ(input.lines_read(), band_file_line_count);
    for (int a : {0, 1}) {
        for (int w : {0, 4}) {
            for (int d : {0, 11}) {
                for (int o : {0, 9}) {
                    EXPECT_EQ(table->column[entry_index(a, w, d, o)],
                              1e17 + a * 1e16 + w * 1e15 + d * 1e14 + o * 1e13);
                    for (int k : {0, 59}) EXPECT_EQ(table->kernel.at(k, a, w, d, o), code(a, w, d, o, k));
                }
            }
        }
    }
}

TEST(ReadBandTable, ToleratesEmptyHeadingsAndExtraNumbers) {
    std::string text = band_table_text([](int, int, int, int, int) { return 0.5; },
                                       [](int, int, int, int) { return 1e19; });
    // Empty heading lines and a 62nd number on every data line.
    std::string changed;
    std::size_t start = 0;
    // Relies on the text ending in a line feed: each round cuts one line and starts the next just
    // after its '\n'.
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        std::string line = text.substr(start, end - start);
        changed += line == "block" ? "" : line + " 12345";
        changed += '\n';
        start = end + 1;
    }
    auto table = std::make_unique<band_table>();
    text_input input = text_input::from_text("t.dat", changed);
    read_band_table(input, *table);
    // The 61st number of the last line, so neither the empty headings nor the extra 62nd numbers
    // have shifted anything.
    EXPECT_EQ(table->kernel.at(59, 1, 4, 11, 9), 0.5);
}

std::string failure(const std::string& text) {
    auto table = std::make_unique<band_table>();
    text_input input = text_input::from_text("o3_avk_lat_07.dat", text);
    return testing::thrown_message([&] { read_band_table(input, *table); });
}

TEST(ReadBandTable, ReportsTruncationAndWords) {
    const std::string text = band_table_text([](int, int, int, int, int) { return 0.5; },
                                             [](int, int, int, int) { return 1e19; });
    const std::string line_1319 = text.substr(0, text.rfind('\n', text.size() - 2) + 1);
    EXPECT_EQ(failure(line_1319),
              "file o3_avk_lat_07.dat, line 1320: the file ends after line 1319, before the 61 "
              "numbers of the entry for albedo 1, 580 nm, day 349, 575 DU could be read");
    std::string worded = text;
    worded.replace(worded.find("0.5", worded.find("block", 100)), 3, "abc");
    EXPECT_EQ(failure(worded).substr(0, 54), "file o3_avk_lat_07.dat, line 13: 'abc' is not a number");
    EXPECT_EQ(failure(""), "file o3_avk_lat_07.dat: the file is empty (the block heading line is missing)");
}

}  // namespace
}  // namespace o3avk
