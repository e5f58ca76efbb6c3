// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// The exact times of an output file's records. The output writes day numbers
// with two decimals (0.01 day, 14.4 minutes); the measurement series the run
// read holds them whole. When that series matches the output record for
// record, the export and the Python module take its day numbers.
#include <optional>
#include <string>
#include <vector>

namespace o3avk {

// A candidate series: the one named with --series, or the one the parameter
// file beside the output names (input_file_o3_avk.dat, line 14, relative to
// the output's directory, where the run read it).
struct series_candidate {
    std::string path;           // empty: none found
    bool named = false;         // given with --series: a mismatch is an error
    std::vector<double> years, day_numbers;
    std::string why_none;       // when path is empty: why (for the note)
};

// Throws run_error only for a series named with --series that cannot be read.
series_candidate find_series(const std::string& output_path, const std::optional<std::string>& named_series);

// Compares the candidate with the output's records one at a time.
class series_match {
public:
    explicit series_match(const series_candidate& candidate) : candidate_(candidate) {}
    // Record `index` (from 0) of the output at `line`, with its year (none
    // for asterisks) and day number as read back: whether it and every
    // record before it match (false beyond the series' last record).
    bool compare(long index, long line, std::optional<int> year, double day_number);
    // After the last record: whether every record matched and the counts agree.
    bool matches(long output_records);
    // Why not, for the note or the error.
    const std::string& mismatch() const { return mismatch_; }

private:
    const series_candidate& candidate_;
    std::string mismatch_;
};

}  // namespace o3avk
