// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// One complete run of a station: read every input, check the parameters,
// prepare the look-up data, then write the output file record by record.
// Returns the exit status; diagnostics go to standard error.
#include <string>

#include "domain/gap_mode.h"
#include "output/output_file.h"

namespace o3avk {

// fast: the program's kernel engine and field conversions. straightforward:
// every spline built per record and the exact conversions alone; the same
// bytes, kept to measure and check the fast path against.
enum class run_mode { fast, straightforward };

// Where a run reads and writes: the files under `directory` (empty: the
// working directory; otherwise ending in '/'; the diagnostics name the files
// by these paths), its console lines to `console`.
struct run_place {
    std::string directory;
    console_destination console;
};

// `threads`: how many compute the records (1: the calling thread alone);
// `gaps`: how the values the tables cannot give are treated. Safe to call
// from several threads at once for different places.
int run_station(const run_place& place, run_mode mode, int threads, gap_mode gaps);

// The run in the working directory, its console lines on standard output
// (none when `quiet`).
int run_in_working_directory(run_mode mode, int threads, gap_mode gaps, bool quiet = false);

}  // namespace o3avk
