// SPDX-License-Identifier: BSD-3-Clause
#include "io/run_provenance.h"

#include <sys/xattr.h>

#include <array>

#include "io/version.h"

namespace o3avk {

namespace {
// Turns a run's provenance into one line of text and back, and keeps that text in an extended
// attribute of the output file. The two directions must stay in step: parsing wants the program
// name first and the gap option last, and treats whatever does not fit as no provenance.
constexpr char program_name[] = "o3_avk";
constexpr std::size_t longest_attribute = 256;
}  // namespace

std::string program_and_version() { return std::string(program_name) + " " + program_version; }

std::string provenance_text(const run_provenance& p) {
    return p.program + " " + gaps_option + "=" + std::string(gap_mode_name(p.gaps));
}

std::optional<run_provenance> parse_provenance(const std::string& text) {
    const std::string option = std::string(" ") + gaps_option + "=";
    // In "o3_avk 1.0.0 --gaps=skip" the option starts at 12: the 12 characters before it are the
    // program, and "skip" after it is the gap mode.
    const std::size_t at = text.rfind(option);
    if (at == std::string::npos || text.rfind(std::string(program_name) + " ", 0) != 0) return std::nullopt;
    const auto gaps = parse_gap_mode(std::string_view(text).substr(at + option.size()));
    if (!gaps) return std::nullopt;
    return run_provenance{text.substr(0, at), *gaps};
}

bool record_provenance(int fd, const run_provenance& provenance) {
    const std::string text = provenance_text(provenance);
    return ::fsetxattr(fd, provenance_attribute, text.data(), text.size(), 0) == 0;
}

std::optional<run_provenance> read_provenance(const std::string& path) {
    std::array<char, longest_attribute> value{};
    // A value longer than the buffer makes the call fail, so it reads as none. The value carries
    // no terminator, hence the explicit length below.
    const ssize_t length = ::getxattr(path.c_str(), provenance_attribute, value.data(), value.size());
    if (length <= 0) return std::nullopt;
    return parse_provenance(std::string(value.data(), static_cast<std::size_t>(length)));
}

std::string provenance_or_unknown(const std::optional<run_provenance>& provenance) {
    return provenance ? provenance_text(*provenance)
                      : std::string("unknown (no ") + program_name + " provenance recorded with the output)";
}

}  // namespace o3avk
