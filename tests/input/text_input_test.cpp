// SPDX-License-Identifier: BSD-3-Clause
#include "input/text_input.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include <o3avk/errors.h>
#include "support/test_directory.h"
#include "support/throws_message.h"

namespace o3avk {
namespace {

// Checks the line-based reader of free-format text: how values, whole lines and fixed-width text
// fields are taken from it, and how the end of the file and errors are reported. Each read goes on
// from the line after the one where the last read ended, so the order of calls in a test decides
// which line is met. The closing test replays whole files through three ways of reading and
// demands identical traces. Destinations often start as this value, so that an item the reader
// leaves alone can be told from one it stored.
constexpr double untouched = 9.0;

struct reals_case {
    const char* name;
    // One row holds a NUL byte, which would end a C string early, so the text carries its own
    // length.
    std::string text;
    std::size_t count;                 // reals asked for
    read_status status;
    // This lists every destination, also after a failed read: values stored before the fault stay,
    // and the rest keep untouched.
    std::vector<double> expected;      // destinations after the read
    long lines_after = -1;             // lines consumed, when it matters
};

// A null leaves its destination as it was. It arises from a comma with no value before it, as in
// 1,2,,4 or ,5, and from a repeat count without a value, as in 2* 7, which skips two items and
// puts 7 in the third. A comma at the end of a line makes no null: after 1, the next item is the 2
// on the following line. A slash ends the read as done, with the remaining items untouched.
TEST(ReadValues, FollowsTheFreeFormatRules) {
    const reals_case cases[] = {
        {"trailing word discarded", "440  word\n", 1, read_status::done, {440}, 1},
        {"continues on next line", "1 2\n3 4 5\nnext\n", 3, read_status::done, {1, 2, 3}, 2},
        {"null between commas", "1,2,,4\n", 4, read_status::done, {1, 2, untouched, 4}},
        {"null with blanks between commas", "1 , 2 , , 4\n", 4, read_status::done,
         {1, 2, untouched, 4}},
        {"leading comma is a null", ",5\n", 2, read_status::done, {untouched, 5}},
        {"comma at line end is a separator", "1,\n2\n", 2, read_status::done, {1, 2}},
        {"repeat count", "3*0.5\n", 3, read_status::done, {0.5, 0.5, 0.5}},
        {"repeat of nulls", "2* 7\n", 3, read_status::done, {untouched, untouched, 7}},
        {"repeat beyond the items", "5*1\n", 2, read_status::done, {1, 1}},
        {"slash keeps the rest", "7 /\n", 3, read_status::done, {7, untouched, untouched}},
        {"slash right after a value", "7/ 8\n", 2, read_status::done, {7, untouched}},
        {"tabs separate", "1\t2\t\t3\n", 3, read_status::done, {1, 2, 3}},
        {"exponent letters", "1D2 1q1 -2.5e-1\n", 3, read_status::done, {100, 10, -0.25}},
        {"CR LF line ends", "1 2\r\n3\r\n", 3, read_status::done, {1, 2, 3}, 2},
        {"no final line feed", "1 2 3", 3, read_status::done, {1, 2, 3}},
        {"empty lines give nothing", "\n\n1\n\n2\n", 2, read_status::done, {1, 2}, 5},
        {"file ends early", "1 2\n", 3, read_status::end_of_file, {1, 2, untouched}},
        {"empty file", "", 1, read_status::end_of_file, {untouched}},
        {"word is an error", "word 440\n", 1, read_status::read_error, {untouched}},
        {"stray character", "1 # 2\n", 3, read_status::read_error, {1, untouched, untouched}},
        {"NUL byte", std::string("1 \0 2\n", 6), 2, read_status::read_error, {1, untouched}},
        {"lone CR is no separator", "1\r2 3\n", 2, read_status::read_error, {untouched, untouched}},
        {"CR as the last byte ends the line", "1 2\r", 2, read_status::done, {1, 2}, 1},
        {"CR as the last byte after a value", "1\r\n2\r", 3, read_status::end_of_file, {1, 2, untouched}, 2},
        {"zero repeat count", "0*1\n", 1, read_status::read_error, {untouched}},
        {"repeat of a word", "2*x\n", 2, read_status::read_error, {untouched, untouched}},
    };
    // Tiny buffers make every token, CR and line end cross a buffer boundary.
    for (const std::size_t buffer : {input_buffer_size, std::size_t{9}, std::size_t{10}, std::size_t{13}}) {
        for (const reals_case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", buffer " + std::to_string(buffer));
            text_input input = text_input::from_text("case.dat", c.text, buffer);
            std::vector<double> values(c.count, untouched);
            // The whole vector is passed as one block, so a single item in the list can take
            // several values.
            EXPECT_EQ(input.read_values({real_block(values.data(), values.size())}), c.status);
            EXPECT_EQ(values, c.expected);
            // The count of lines also shows that the rest of the last line was consumed, even when
            // its words were never looked at as values.
            if (c.lines_after >= 0) {
                EXPECT_EQ(input.lines_read(), c.lines_after);
            }
        }
    }
}

TEST(ReadValues, NextReadStartsOnTheNextLine) {
    text_input input = text_input::from_text("t.dat", "1 2 3 4\n5 6\n");
    double a = 0, b = 0;
    ASSERT_EQ(input.read_values({real_item(a)}), read_status::done);
    ASSERT_EQ(input.read_values({real_item(b)}), read_status::done);
    EXPECT_EQ(a, 1);
    // The values 2, 3 and 4 are gone: the first read dropped the rest of its line when its one
    // item was filled.
    EXPECT_EQ(b, 5);
}

TEST(ReadValues, MixesIntegersAndReals) {
    text_input input = text_input::from_text("t.dat", "3 2.5\n1.0\n");
    std::int32_t n = 0;
    double x = 0;
    ASSERT_EQ(input.read_values({integer_item(n), real_item(x)}), read_status::done);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(x, 2.5);
    // A new value is set so that the failed read can be seen to leave the integer alone. An
    // integer item refuses 1.0, although a real item would take it.
    n = 42;
    EXPECT_EQ(input.read_values({integer_item(n)}), read_status::read_error);
    EXPECT_EQ(n, 42);
    EXPECT_EQ(input.error_line(), 2);
    EXPECT_NE(input.error_message().find("'1.0' is not an integer"), std::string::npos);
}

TEST(ReadValues, BlocksOfNoValuesTakeNone) {
    text_input input = text_input::from_text("t.dat", "1 2 3\n");
    double a = 0, b = 0, unused = 0;
    // The empty block must be stepped over before any value is stored. Otherwise the 2 would land
    // in unused and b would get 3.
    ASSERT_EQ(input.read_values({real_item(a), real_block(&unused, 0), real_item(b)}), read_status::done);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(unused, 0);
}

TEST(ReadValues, ErrorNamesTheLineAndAPrintableToken) {
    // The literal is split after \xff because a, b and c are hexadecimal digits and would be read
    // as part of the escape. The length of 9 leaves out the last line feed, so the bad token ends
    // with the file.
    text_input input = text_input::from_text("t.dat", std::string("1\n2\n\x01\xff" "abc\n", 9));
    double v[3] = {};
    EXPECT_EQ(input.read_values({real_block(v, 3)}), read_status::read_error);
    EXPECT_EQ(input.error_line(), 3);
    // Bytes that cannot be printed appear in the message as escapes.
    EXPECT_EQ(input.error_message(), "'\\x01\\xffabc' is not a number");
}

TEST(ReadValues, HandlesAVeryLongLine) {
    std::string line;
    // Five characters 400000 times make a line of two million bytes. The 7 on the line after it
    // shows that the reader still finds the true end of the line.
    for (int i = 0; i < 400000; ++i) line += "1.25 ";
    line += "\n7\n";
    text_input input = text_input::from_text("t.dat", line);
    std::vector<double> values(400000);
    ASSERT_EQ(input.read_values({real_block(values.data(), values.size())}), read_status::done);
    EXPECT_EQ(values.back(), 1.25);
    double next = 0;
    ASSERT_EQ(input.read_values({real_item(next)}), read_status::done);
    EXPECT_EQ(next, 7);
}

TEST(ReadValues, ATokenLongerThanAnyValueIsAnErrorWithoutBeingHeld) {
    const std::string text = "1 " + std::string(longest_value_token + 1, '5') + "\n";
    text_input input = text_input::from_text("t.dat", text);
    double v[2] = {untouched, untouched};
    EXPECT_EQ(input.read_values({real_block(v, 2)}), read_status::read_error);
    // The value before the overlong token was already stored, and the message quotes only the
    // beginning of the token.
    EXPECT_EQ(v[0], 1);
    EXPECT_EQ(input.error_message(),
              "'5555555555555555555555555555555555555555...' is longer than any value can be (over 4096 characters)");
    // The longest token allowed still reads.
    text_input fits = text_input::from_text("t.dat", "0." + std::string(longest_value_token - 3, '5') + "\n");
    double x = 0;
    EXPECT_EQ(fits.read_values({real_item(x)}), read_status::done);
    EXPECT_EQ(x, 0.5555555555555556);
}

TEST(ReadValues, LinesFarLongerThanTheBufferAreSkippedAndRead) {
    // Blanks, a discarded tail and a skipped line, each several buffers long.
    const std::string blanks(3 * input_buffer_size + 7, ' ');
    const std::string text = blanks + "1\r\n2" + blanks + "tail\n" + blanks + "\n3" + blanks + "4\r";
    text_input input = text_input::from_text("t.dat", text);
    double a = 0, b = 0;
    ASSERT_EQ(input.read_values({real_item(a)}), read_status::done);
    ASSERT_EQ(input.read_values({real_item(b)}), read_status::done);
    // skip_line takes the blank line as a line of its own, whereas read_values would pass over it
    // in search of a value.
    ASSERT_EQ(input.skip_line(), read_status::done);
    double c[2] = {};
    ASSERT_EQ(input.read_values({real_block(c, 2)}), read_status::done);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(c[0], 3);
    EXPECT_EQ(c[1], 4);
    EXPECT_EQ(input.lines_read(), 4);
    EXPECT_EQ(input.skip_line(), read_status::end_of_file);
}

TEST(SkipLine, ConsumesExactlyOneLine) {
    text_input input = text_input::from_text("t.dat", "\nx y\n");
    EXPECT_EQ(input.skip_line(), read_status::done);
    EXPECT_EQ(input.skip_line(), read_status::done);
    EXPECT_EQ(input.skip_line(), read_status::end_of_file);
    text_input empty = text_input::from_text("e.dat", "");
    EXPECT_EQ(empty.skip_line(), read_status::end_of_file);
}

TEST(ReadTextField, TakesTheFirstWidthCharactersPadded) {
    text_input input =
        text_input::from_text("t.dat", "abcdefghijklmnopqrstuvwxyz0123456789\r\nshort\r\n");
    // The field has a fixed width with no terminating zero, so the tests build a string from its
    // full range.
    std::array<char, 30> field{};
    ASSERT_EQ(input.read_text_field(field), read_status::done);
    EXPECT_EQ(std::string(field.begin(), field.end()), "abcdefghijklmnopqrstuvwxyz0123");
    // The same array is used again, so the 25 blanks have to overwrite the letters of the first
    // name. The CR before the line feed is not part of the field.
    ASSERT_EQ(input.read_text_field(field), read_status::done);
    EXPECT_EQ(std::string(field.begin(), field.end()), "short" + std::string(25, ' '));
    EXPECT_EQ(input.read_text_field(field), read_status::end_of_file);
    // A file that ends in a CR without its LF: the CR is the line end.
    for (const std::size_t buffer : {input_buffer_size, std::size_t{4}, std::size_t{5}}) {
        text_input cr = text_input::from_text("t.dat", "x\r\nseries.dat\r", buffer);
        ASSERT_EQ(cr.skip_line(), read_status::done);
        ASSERT_EQ(cr.read_text_field(field), read_status::done);
        EXPECT_EQ(std::string(field.begin(), field.end()), "series.dat" + std::string(20, ' '));
    }
}

TEST(Require, DescribesEndOfFileAndErrors) {
    text_input input = text_input::from_text("t.dat", "1\n2\n");
    double v[3] = {};
    const read_status status = input.read_values({real_block(v, 3)});
    EXPECT_THROW_MSG(input.require(status, "the three numbers"),
                     "file t.dat, line 3: the file ends after line 2, before the three numbers could be read");
    text_input empty = text_input::from_text("e.dat", "");
    // With no line read there is no line number to give, and the message says that the file is
    // empty.
    EXPECT_THROW_MSG(empty.require(empty.skip_line(), "line 1"), "file e.dat: the file is empty (line 1 is missing)");
}

}  // namespace
}  // namespace o3avk

namespace o3avk {
namespace {

// Reads `text` to its end in reads of `count` reals: through the scan alone,
// with the plain-line path, or with plain lines taken in batches of up to
// five (read_plain_lines, then read_values for the line it stops at); every
// status, value bit, line count and error.
enum class read_path { scan, plain_lines, batches };
// Gives one line of text for each record read, so that two ways of reading can be compared as
// strings. Values appear as the integers of their bits, which keeps -0.0 apart from 0.0 and shows
// any difference in rounding.
std::string read_trace(const std::string& text, std::size_t count, read_path path,
                       std::size_t buffer_size = input_buffer_size) {
    text_input input = text_input::from_text("t.dat", text, buffer_size);
    input.use_plain_line_path(path != read_path::scan);
    std::string trace;
    const auto add = [&](int status, long line, const double* values) {
        trace += std::to_string(status) + " line " + std::to_string(line) + ":";
        for (std::size_t i = 0; i < count; ++i) trace += " " + std::to_string(std::bit_cast<std::uint64_t>(values[i]));
        trace += "\n";
    };
    std::vector<double> values(count);
    // The bound ends the loop even if a read should make no progress; otherwise an error or the
    // end of the file ends it.
    for (int reads = 0; reads < 100000; ++reads) {
        if (path == read_path::batches) {
            constexpr std::size_t batch = 5;
            std::vector<double> lines(batch * count, untouched);
            const long first = input.lines_read() + 1;
            const std::size_t taken = input.read_plain_lines(count, lines.data(), batch);
            // The 0 must equal read_status::done as a number, because the other paths write the
            // status that read_values returns.
            for (std::size_t l = 0; l < taken; ++l) add(0, first + static_cast<long>(l), lines.data() + l * count);
            // A full batch may have more plain lines behind it, so another is tried. A shorter one
            // stopped at a line it could not take, or at the end, and read_values below deals with
            // that; this also moves the reader on when no line was taken.
            if (taken == batch) continue;
        }
        // Resetting the values makes an item left by a null or a slash show as untouched, not as
        // what the previous read put there.
        values.assign(count, untouched);
        const read_status status = input.read_values({real_block(values.data(), values.size())});
        add(static_cast<int>(status), input.lines_read(), values.data());
        // The trace stops at the first error and closes with its message and line, so these have
        // to agree between the paths too.
        if (status == read_status::read_error) return trace + input.error_message() + " @" + std::to_string(input.error_line());
        if (status == read_status::end_of_file) return trace;
    }
    return trace;
}

TEST(ReadValues, ThePlainLinePathGivesWhatTheScanGives) {
    testing::test_directory dir;
    // The program writes the input files into the test's own directory, and the reads below depend
    // on its success.
    ASSERT_EQ(testing::run_program(O3AVK_MAKE_INPUTS, {dir.path().string(), "--records", "300"}, dir.path()).status, 0);
    std::vector<std::string> texts = {dir.read("example_series.dat"), dir.read("o3_avk_lat_09.dat"),
                                      dir.read("albedo_07_494nm.dat"), dir.read("input_file_o3_avk.dat")};
    // Odd lines among plain ones, each where the plain path must step aside.
    const char* odd[] = {"1 2,3",      "1,,3",        "2*5 1",     "1 2 3*4",  "1 2 /",     "1 2/3",
                         "1D2 2Q-1 3", "+1 -2 .5",    "1 2 3 x",   "1 x 3",    ",1 2 3",    "1\t2\t3\r",
                         "1 2\r3",     "  ",          "",          "1 2",      "1e400 2 3", "1e-400 2 3",
                         "12345678901234567 2 3",     "0.1E+0022 2 3",        "1. .5 -0.", "1 2 3 4 5 6 7"};
    std::string mixed;
    // A plain line in front of every odd one makes the reader go back to the plain path each time
    // before it has to leave it again.
    for (const char* line : odd) mixed += std::string("10 20 30\n") + line + "\n";
    texts.push_back(mixed);
    texts.push_back(mixed + "7 8 9");     // no final line feed
    texts.push_back(mixed + "7 8 9\r");   // a CR as the last byte
    for (std::size_t t = 0; t < texts.size(); ++t) {
        // On the mixed text a read of 1 drops the rest of each plain line, a read of 3 fits it
        // exactly, and reads of 61 or 180 must run on over many lines.
        for (const std::size_t count : {std::size_t{1}, std::size_t{3}, std::size_t{61}, std::size_t{180}}) {
            // The scan with the full buffer is the reference for both other paths and for every
            // buffer size.
            const std::string scanned = read_trace(texts[t], count, read_path::scan);
            EXPECT_EQ(read_trace(texts[t], count, read_path::plain_lines), scanned)
                << "text " << t << ", reads of " << count;
            // Small buffers cut lines and numbers at their ends (not the
            // band table's and the map's long lines, which they only slow).
            for (const std::size_t buffer : {input_buffer_size, std::size_t{64}, std::size_t{29}}) {
                // The numbers 1 and 2 are positions in texts, the files o3_avk_lat_09.dat and
                // albedo_07_494nm.dat, so a change of order there has to be followed here.
                if (buffer != input_buffer_size && (t == 1 || t == 2)) continue;
                EXPECT_EQ(read_trace(texts[t], count, read_path::batches, buffer), scanned)
                    << "text " << t << ", reads of " << count << ", buffer " << buffer;
            }
        }
    }
}

}  // namespace
}  // namespace o3avk
