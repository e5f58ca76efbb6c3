// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// How an output was made: the program's version and its gap treatment,
// recorded with the output file as an extended attribute, so that the file's
// bytes (whose format is fixed) stay as they are and no file is added to the
// directory. The exports, the Python module and the picture read it; where it
// is absent (a copy without attributes, a filesystem without them, an output
// of an earlier version) they say so rather than guess.
#include <optional>
#include <string>

#include "domain/gap_mode.h"

namespace o3avk {

inline constexpr char provenance_attribute[] = "user.o3avk.run";

struct run_provenance {
    std::string program;  // "o3_avk 1.0.0"
    gap_mode gaps = default_gap_mode;
};

// This build's program and version.
std::string program_and_version();

// The attribute's value: "o3_avk 1.0.0 --gaps=skip".
std::string provenance_text(const run_provenance& provenance);
std::optional<run_provenance> parse_provenance(const std::string& text);

// Sets the attribute on the open file `fd`; false where the filesystem (or
// the file, a device) takes none, which leaves the output without it.
bool record_provenance(int fd, const run_provenance& provenance);

// The provenance of the file at `path`, links followed; nullopt when it has
// none that reads as one.
std::optional<run_provenance> read_provenance(const std::string& path);

// For exports and pictures: the text, or "unknown (no o3_avk provenance
// recorded with the output)".
std::string provenance_or_unknown(const std::optional<run_provenance>& provenance);

}  // namespace o3avk
