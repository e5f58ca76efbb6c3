// SPDX-License-Identifier: BSD-3-Clause
#include "output/run_provenance.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>

#include <cinttypes>
#include <cstdio>
#include <vector>

#include "edge/version.h"

namespace o3avk {

namespace {

// Keeps a short text about a run in an extended attribute of its output and decides later whether
// that text still fits the file. record_provenance takes the size and modification time of the
// finished file, puts them into provenance_text and stores the result. read_provenance goes the
// other way through parse_provenance and compares the stored identity with the file as it is now.
// Writer and parser share the labels and the order of the lines, so they have to change together.
constexpr char program_name[] = "o3_avk";
constexpr char identity_label[] = "bytes ";
constexpr char note_label[] = "gap note: ";
// Beyond any record a run makes (a gap note is a few hundred characters).
constexpr std::size_t longest_attribute = 1 << 16;

// The nanoseconds are padded to nine digits so that they read as a decimal fraction: 5000 is
// written as ".000005000" and parsed back as 5000.
std::string identity_text(const output_identity& id) {
    char text[96];
    std::snprintf(text, sizeof text, "%s%lld modified %" PRId64 ".%09ld", identity_label, id.size, id.modified_seconds,
                  id.modified_nanoseconds);
    return text;
}

std::optional<output_identity> parse_identity(const std::string& line) {
    output_identity id;
    long long size = 0, nanoseconds = 0;
    std::int64_t seconds = 0;
    int end = 0;
    // %n stores how many characters were used and is not counted in sscanf's result, so 3 means
    // all the numbers were read. Comparing end with the line's size refuses anything behind them.
    const std::string format = std::string(identity_label) + "%lld modified %" SCNd64 ".%9lld%n";
    if (std::sscanf(line.c_str(), format.c_str(), &size, &seconds, &nanoseconds, &end) != 3 ||
        static_cast<std::size_t>(end) != line.size() || size < 0 || nanoseconds < 0) {
        return std::nullopt;
    }
    id.size = size;
    id.modified_seconds = seconds;
    id.modified_nanoseconds = static_cast<long>(nanoseconds);
    return id;
}

output_identity identity_of(const struct stat& info) {
    return {static_cast<long long>(info.st_size), static_cast<std::int64_t>(info.st_mtim.tv_sec),
            static_cast<long>(info.st_mtim.tv_nsec)};
}

}  // namespace

std::string program_and_version() { return std::string(program_name) + " " + program_version; }

std::string run_text(const run_provenance& p) {
    return p.program + " " + gaps_option + "=" + std::string(gap_mode_name(p.gaps));
}

// The note comes last because it may hold line feeds itself. A note without an identity would not
// read back, as parse_provenance takes the second line for the identity.
std::string provenance_text(const run_provenance& p) {
    std::string text = run_text(p);
    if (p.identity) text += "\n" + identity_text(*p.identity);
    if (!p.gap_note.empty()) text += "\n" + std::string(note_label) + p.gap_note;
    return text;
}

std::optional<run_provenance> parse_provenance(const std::string& text) {
    const std::size_t first_end = text.find('\n');
    const std::string first = text.substr(0, first_end);
    const std::string option = std::string(" ") + gaps_option + "=";
    // The last occurrence is taken, so the mode is whatever follows the final option on the line.
    const std::size_t at = first.rfind(option);
    if (at == std::string::npos || first.rfind(std::string(program_name) + " ", 0) != 0) return std::nullopt;
    const auto gaps = parse_gap_mode(std::string_view(first).substr(at + option.size()));
    if (!gaps) return std::nullopt;
    run_provenance p{first.substr(0, at), *gaps, {}, std::nullopt};
    // A single line is a valid record without an identity, which read_provenance reports as
    // unidentified.
    if (first_end == std::string::npos) return p;
    // The identity, then the note (the rest of the text, whatever it holds).
    const std::size_t second_end = text.find('\n', first_end + 1);
    // Without a second line feed the count is huge, and substr cuts it at the end of the text.
    p.identity = parse_identity(text.substr(first_end + 1, second_end - (first_end + 1)));
    if (!p.identity) return std::nullopt;
    if (second_end == std::string::npos) return p;
    const std::string rest = text.substr(second_end + 1);
    if (rest.rfind(note_label, 0) != 0) return std::nullopt;
    // sizeof counts the terminating null as well, hence the 1: 11 - 1 = 10 characters of label.
    p.gap_note = rest.substr(sizeof note_label - 1);
    return p;
}

// The order matters: the time is set, then the identity is read, then the attribute is written.
// Setting an attribute does not alter the modification time, so the identity still fits
// afterwards.
bool record_provenance(int fd, run_provenance provenance) {
    timespec now{};
    if (::clock_gettime(CLOCK_REALTIME, &now) == 0) {
        // UTIME_OMIT leaves the access time alone.
        const timespec times[2] = {{0, UTIME_OMIT}, now};
        // Without it the time stays the file's own, a clock tick coarser.
        (void)::futimens(fd, times);
    }
    struct stat info {};
    // Read back from the file and not taken from now, because a filesystem may store times more
    // coarsely and a later stat has to give the same numbers.
    if (::fstat(fd, &info) != 0) return false;
    provenance.identity = identity_of(info);
    const std::string text = provenance_text(provenance);
    if (::fsetxattr(fd, provenance_attribute, text.data(), text.size(), 0) == 0) return true;
    // A filesystem that holds only short attributes keeps the record without the note.
    if (provenance.gap_note.empty()) return false;
    // Retried only when there was a note to drop; otherwise the text would be the same one that
    // was just refused.
    provenance.gap_note.clear();
    const std::string shorter = provenance_text(provenance);
    return ::fsetxattr(fd, provenance_attribute, shorter.data(), shorter.size(), 0) == 0;
}

output_provenance read_provenance(const std::string& path) {
    std::vector<char> value(longest_attribute);
    const ssize_t length = ::getxattr(path.c_str(), provenance_attribute, value.data(), value.size());
    // A missing file, a missing attribute and a value longer than the buffer all end here, as
    // state none.
    if (length <= 0) return {};
    const std::optional<run_provenance> run =
        parse_provenance(std::string(value.data(), static_cast<std::size_t>(length)));
    if (!run) return {};
    if (!run->identity) return {provenance_state::unidentified, {}};
    struct stat info {};
    // A file that cannot be examined counts as changed, since its identity cannot be confirmed.
    if (::stat(path.c_str(), &info) != 0 || !(identity_of(info) == *run->identity)) {
        return {provenance_state::changed, {}};
    }
    return {provenance_state::recorded, *run};
}

std::string unknown_provenance_text(provenance_state state) {
    switch (state) {
        case provenance_state::changed: return "unknown (the output changed after the run recorded it)";
        case provenance_state::unidentified:
            return std::string("unknown (the record of an earlier ") + program_name +
                   ", which does not identify the output's bytes)";
        // Serves state none. provenance_or_unknown does not call this for a recorded state.
        default: return std::string("unknown (no ") + program_name + " provenance recorded with the output)";
    }
}

std::string provenance_or_unknown(const output_provenance& p) {
    return p.known() ? run_text(p.run) : unknown_provenance_text(p.state);
}

}  // namespace o3avk
