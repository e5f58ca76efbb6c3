// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// What the fuzz targets run on one input; the test suite replays every input
// kept in fuzz/regressions through the same functions.
#include <cstddef>
#include <cstdint>

namespace o3avk::fuzzing {

// The leading bytes choose a sequence of reads (values of each kind, blocks,
// skipped lines, text fields); the rest is the text they read.
void free_format_reader(const std::uint8_t* data, std::size_t size);

// The text as a parameter file, a measurement series, a band table and an
// albedo map in turn.
void input_parsers(const std::uint8_t* data, std::size_t size);

// The bytes choose a site kernel (smooth values, fills of 999 in one or both
// albedo nodes, values beside 997, zeros of both signs, huge and tiny
// magnitudes), the run's wavelength and albedo, and records on, near, between
// and outside the nodes. True when the engine gives the straightforward
// computation's bits at every level of every record, in both gap modes.
bool engine_matches_reference(const std::uint8_t* data, std::size_t size);

// Structured inputs, so that whole files and whole tables are reached in a
// few bytes:
//
// The first byte chooses a band table or an albedo map; a complete, valid
// file of that kind is then damaged by the edits the other bytes describe
// (lines deleted, repeated or cut, tokens such as slashes, repeat counts,
// huge or odd numbers put in). The reader must give the same values and the
// same diagnostic with its plain-line path and with the general scan.
void edited_tables(const std::uint8_t* data, std::size_t size);

// A smooth site kernel with a few patches of missing or extreme values laid
// over ranges of levels, albedo, wavelength, day and ozone nodes (polar
// night, band edges, one albedo node), the run's parameters, and up to four
// records. True when the engine gives the straightforward computation's bits
// in both gap modes.
bool engine_matches_reference_on_patches(const std::uint8_t* data, std::size_t size);

}  // namespace o3avk::fuzzing
