// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// How an output was made: the program's version, its gap treatment and the
// note the run gave on the tables' gaps, recorded with the output file as an
// extended attribute, so that the file's bytes (whose format is fixed) stay
// as they are and no file is added to the directory. The record names the
// bytes it describes (their size and modification time, to the nanosecond):
// a reader trusts it only for a file that still has both, so that an output
// written over (cp onto it, cat >, sed -i) never shows the mode of the bytes
// it replaced. The exports, the Python module and the picture read it; where
// it is absent or does not fit the file they say so rather than guess.
#include <cstdint>
#include <optional>
#include <string>

#include "domain/gap_mode.h"

namespace o3avk {

inline constexpr char provenance_attribute[] = "user.o3avk.run";

// What identifies an output's bytes: its size and modification time.
struct output_identity {
    long long size = 0;
    std::int64_t modified_seconds = 0;
    long modified_nanoseconds = 0;
    bool operator==(const output_identity&) const = default;
};

struct run_provenance {
    std::string program;  // "o3_avk 1.0.0"
    gap_mode gaps = default_gap_mode;
    std::string gap_note;  // the run's note on the tables' gaps; empty when it gave none
    std::optional<output_identity> identity;  // none in a record of an earlier version
};

// This build's program and version.
std::string program_and_version();

// The attribute's value: its first line "o3_avk 1.0.0 --gaps=skip", then
// "bytes SIZE modified SECONDS.NANOSECONDS" and, where there is one,
// "gap note: TEXT".
std::string provenance_text(const run_provenance& provenance);
std::optional<run_provenance> parse_provenance(const std::string& text);
// The first line alone, as diagnostics and pictures show the run.
std::string run_text(const run_provenance& provenance);

// Sets the attribute on the open file `fd`, whose writing is complete, with
// the identity of its bytes as they are now (the modification time set to
// the nanosecond first, so that no later write in the same clock tick keeps
// it); false where the filesystem (or the file, a device) takes none, which
// leaves the output without it.
bool record_provenance(int fd, run_provenance provenance);

// What a reader knows of the run that made the file at `path` (links followed).
enum class provenance_state {
    recorded,     // the record fits the file's bytes
    none,         // no record that reads as one (a copy without attributes, a stream)
    changed,      // the file is not the one the run recorded (written over or edited since)
    unidentified  // a record of an earlier version, which names no bytes
};
struct output_provenance {
    provenance_state state = provenance_state::none;
    run_provenance run;  // when recorded
    bool known() const { return state == provenance_state::recorded; }
};
output_provenance read_provenance(const std::string& path);

// For exports and pictures: the run's first line, or "unknown (why)".
std::string provenance_or_unknown(const output_provenance& provenance);
// "unknown (why)" for a provenance that is not known.
std::string unknown_provenance_text(provenance_state state);

}  // namespace o3avk
