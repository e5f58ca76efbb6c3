// SPDX-License-Identifier: BSD-3-Clause
// The run's record with its output: trusted only for the bytes it names; the
// per-record flags and source_product of the exports, which build on it.
#include "output/run_provenance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <regex>
#include <string>

#include <o3avk/export_layout.h>
#include "support/test_directory.h"

namespace o3avk {
namespace {

// False if the file cannot be opened or the record cannot be stored; the caller skips its test on
// either.
bool record_with(const std::string& path, const run_provenance& run) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    const bool recorded = record_provenance(fd, run);
    ::close(fd);
    return recorded;
}

TEST(RunProvenance, TheRecordIsTrustedOnlyForTheBytesItNames) {
    testing::test_directory dir;
    const std::string path = dir.file("out.dat").string();
    // The semicolon, the quotes and the line break must all come back unchanged, although the
    // record itself is made of lines.
    const std::string note = "the table lacks kernels of 15 Jan; \"quoted\", and a line\nend";
    struct provenance_case {
        const char* label;
        // A plain function pointer is enough, because the lambdas in the table capture nothing.
        void (*change)(const std::string& path);
        provenance_state state;
    };
    // "some bytes!" and "other bytes" are both 11 bytes long, so the size alone cannot tell the
    // overwritten file from the recorded one.
    const provenance_case cases[] = {
        {"as recorded", [](const std::string&) {}, provenance_state::recorded},
        {"a byte appended", [](const std::string& p) { std::ofstream(p, std::ios::app) << "x"; },
         provenance_state::changed},
        {"written over with as many bytes",
         [](const std::string& p) { std::ofstream(p, std::ios::trunc) << "other bytes"; }, provenance_state::changed},
        {"a record of an earlier version",
         [](const std::string& p) {
             // A program and its gap option without the line of size and modification time: the
             // record can be read but is tied to no particular bytes, hence unidentified.
             const std::string old = "o3_avk 1.0.0 --gaps=legacy";
             ::setxattr(p.c_str(), provenance_attribute, old.data(), old.size(), 0);
         },
         provenance_state::unidentified},
        {"no record that reads as one",
         [](const std::string& p) { ::setxattr(p.c_str(), provenance_attribute, "o3_avk_plot", 11, 0); },
         provenance_state::none},
    };
    // Each case writes the file and its record anew, so no change carries over from the case
    // before.
    for (const provenance_case& c : cases) {
        SCOPED_TRACE(c.label);
        dir.write("out.dat", "some bytes!");
        // No identity is passed in, yet the first case must read back as recorded, so
        // record_provenance has to take it from the open file. A refusal ends the whole test as
        // skipped, not just this case.
        if (!record_with(path, {program_and_version(), gap_mode::legacy, note, std::nullopt})) {
            GTEST_SKIP() << "the filesystem of " << path << " takes no extended attributes";
        }
        c.change(path);
        const output_provenance got = read_provenance(path);
        EXPECT_EQ(got.state, c.state);
        if (c.state == provenance_state::recorded) {
            EXPECT_EQ(got.run.gaps, gap_mode::legacy);
            EXPECT_EQ(got.run.gap_note, note);
            EXPECT_EQ(provenance_or_unknown(got), program_and_version() + " --gaps=legacy");
        } else {
            // rfind with position 0 can match only at the start, which makes it a prefix test.
            EXPECT_EQ(provenance_or_unknown(got).rfind("unknown (", 0), 0u) << provenance_or_unknown(got);
            // The gap treatment and the note must be withheld even where the stored text still
            // holds them, since they may not describe the present bytes.
            EXPECT_EQ(describe_run(got).gap_treatment, gap_treatment_unknown);
            EXPECT_EQ(describe_run(got).gap_note, "");
        }
    }
    EXPECT_EQ(unknown_provenance_text(provenance_state::changed),
              "unknown (the output changed after the run recorded it)");
}

TEST(RunProvenance, TheTextReadsBackAndADamagedOneIsNone) {
    // The 5 is nanoseconds, padded to nine digits in the text: 1700000000.000000005.
    const run_provenance run{"o3_avk 1.2.3", gap_mode::skip, "a note", output_identity{706, 1700000000, 5}};
    const std::string text = provenance_text(run);
    EXPECT_EQ(text, "o3_avk 1.2.3 --gaps=skip\nbytes 706 modified 1700000000.000000005\ngap note: a note");
    const auto back = parse_provenance(text);
    // An ASSERT, because the lines below dereference the result.
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->identity, run.identity);
    EXPECT_EQ(back->gap_note, "a note");
    // In turn: an identity line cut short, a third line without its "gap note: " label, and an
    // unknown gap mode. Each must reject the whole text, not just the damaged part.
    for (const std::string damaged : {"o3_avk 1.2.3 --gaps=skip\nbytes 706", "o3_avk 1.2.3 --gaps=skip\nbytes 706 "
                                      "modified 1.000000005\nnote", "o3_avk 1.2.3 --gaps=fast"}) {
        EXPECT_FALSE(parse_provenance(damaged).has_value()) << damaged;
    }
}

// A day is plausible from 1 up to but not including 367. A column is within the nodes from 125 to
// 575 and plausible from 50 to 800, bounds included, so an implausible column carries both flags.
// NaN fails each range it is tested against.
TEST(RecordFlags, EachBoundOfTheRangesIsWhereItsFlagStarts) {
    const double nan = std::nan("");
    const struct {
        double day, column;
        int flags;
    } cases[] = {
        {1.0, 300, 0},      {366.99, 125, 0}, {0.99, 575, day_number_implausible},
        {367.0, 300, day_number_implausible}, {nan, 300, day_number_implausible},
        {100, 124.99, ozone_column_beyond_nodes}, {100, 575.01, ozone_column_beyond_nodes},
        {100, 50, ozone_column_beyond_nodes}, {100, 800, ozone_column_beyond_nodes},
        {100, 49.99, ozone_column_implausible | ozone_column_beyond_nodes},
        {100, -999, ozone_column_implausible | ozone_column_beyond_nodes},
        {400, nan, day_number_implausible | ozone_column_implausible | ozone_column_beyond_nodes},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(record_flags(c.day, c.column), c.flags) << c.day << " " << c.column;
    }
}

TEST(SourceProduct, HoldsOnlySafeCharactersAndDiffersWithTheGapsAndTheRecords) {
    provenance p;
    // The two bytes of the accented letter become a single underscore, while the comma, the space
    // and the slash become one each.
    p.station_name = "Ny-\xc3\x85lesund, AWIPEV/st 1";
    p.wavelength_text = "500.00";
    p.run = {"o3_avk 1.0.0", "skip", "", 0};
    // Days since the start of 2000: 3653 days are ten years with three leap days, so 3653.25 is 1
    // January 2010, 06:00.
    p.first_time = 3653.25;
    p.last_time = 3654.5;
    p.records_digest = records_digest_text(digest_of_bytes("records"));
    const std::string skip = harp_source_product(p);
    // The digest is checked only for its form, twelve hexadecimal digits; that it depends on the
    // records is checked below.
    EXPECT_TRUE(std::regex_match(
        skip, std::regex("Ny-_lesund__AWIPEV_st_1_o3_avk_500\\.00nm_skip_[0-9a-f]{12}_20100101T060000_20100102T120000")))
        << skip;
    // Two copies, one with another gap treatment and one with records that differ in a single
    // letter; either must change the name.
    provenance legacy = p;
    legacy.run = {"o3_avk 1.0.0", "legacy", "", 1};
    provenance other = p;
    other.records_digest = records_digest_text(digest_of_bytes("recordt"));
    EXPECT_NE(harp_source_product(legacy), skip);
    EXPECT_NE(harp_source_product(other), skip);
    EXPECT_EQ(harp_source_product(other).size(), skip.size());
    // Folded block by block in order: the order counts.
    const std::uint64_t a = digest_of_bytes("block a"), b = digest_of_bytes("block b");
    EXPECT_NE(fold_digest(fold_digest(0, a), b), fold_digest(fold_digest(0, b), a));
}

}  // namespace
}  // namespace o3avk
