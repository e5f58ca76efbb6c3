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

// The bytes choose every entry of a site kernel (smooth values, fills of 999
// in one or both albedo nodes, values beside 997, zeros of both signs, huge
// and tiny magnitudes), the run's wavelength and albedo, and up to 16 records
// on, near, between and outside the nodes. True when the engine gives the
// straightforward computation's bits at every level of every record, in both
// gap modes. An input is long (one byte per entry) and costs two engines and
// two straightforward computations per record: the slow target.
bool engine_matches_reference_on_every_entry(const std::uint8_t* data, std::size_t size);

// Structured inputs, so that whole files and whole tables are reached in a
// few bytes:
//
// The first byte chooses a band table or an albedo map; a complete, valid
// file of that kind is then damaged by the edits the other bytes describe
// (lines deleted, repeated or cut, tokens such as slashes, repeat counts,
// huge or odd numbers put in). The reader must give the same values and the
// same diagnostic with its plain-line path and with the general scan.
void edited_tables(const std::uint8_t* data, std::size_t size);

// The fast engine targets: the first byte chooses the gap mode, the next
// four the shape of a smooth site kernel; a few table entries or patches laid
// over it, the run's parameters and up to four records follow. True when the
// engine gives the straightforward computation's bits in that mode. An input
// costs one engine and one straightforward computation per record.
//
// Up to eight entries, each all 60 levels of one (albedo nodes, wavelength,
// day, ozone) entry of a kind of engine_matches_reference_on_every_entry.
bool engine_matches_reference_on_entries(const std::uint8_t* data, std::size_t size);

// Up to eight patches of missing or extreme values (999, 997, NaN, huge)
// laid over ranges of levels, albedo, wavelength, day and ozone nodes (polar
// night, band edges, one albedo node).
bool engine_matches_reference_on_patches(const std::uint8_t* data, std::size_t size);

// The text as an output file, read by the tools' output reader (the picture,
// the exports and o3avk.read_output share it) in its full pass and in its
// quick pass over the dates: both must agree on the records they read, and
// every value read is a number below 997 or missing; a damaged file is a
// run_error, never a crash.
void output_reader_passes(const std::uint8_t* data, std::size_t size);

}  // namespace o3avk::fuzzing
