// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// One complete run in the working directory: read every input, check the
// parameters, prepare the look-up data, then write the output file record by
// record. Returns the exit status; diagnostics go to standard error.
#include "domain/gap_mode.h"

namespace o3avk {

// fast: the program's kernel engine and field conversions. straightforward:
// every spline built per record and the exact conversions alone; the same
// bytes, kept to measure and check the fast path against.
enum class run_mode { fast, straightforward };

// `threads`: how many compute the records (1: the calling thread alone);
// `gaps`: how the values the tables cannot give are treated.
int run_in_working_directory(run_mode mode, int threads, gap_mode gaps);

}  // namespace o3avk
