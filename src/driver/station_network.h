// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// Several stations in one command: each directory's run as if made inside
// it (its output, its notes, its status), the stations sharing the threads,
// so that a network keeps every core busy. Console lines go to standard
// output in the order of the directories, each station's together; every
// diagnostic line begins with its directory's name; a failing station never
// stops the others, and after the last the failed ones are named in one line.
#include <span>
#include <string>

#include "domain/gap_mode.h"
#include "driver/run.h"

namespace o3avk {

// At most this many stations run at once, each on threads / that many
// threads: every running station holds a temporary output that a stop
// signal removes (process_guard.h keeps a fixed number of them).
inline constexpr int most_stations_at_once = 32;

// Returns the worst status: 0 when every station succeeded, else that of the
// failures (1).
int run_stations(std::span<const std::string> directories, run_mode mode, int threads, gap_mode gaps, bool quiet);

// Why a directory operand cannot name a station (the empty name), or nothing.
bool names_no_directory(const std::string& operand);

}  // namespace o3avk
