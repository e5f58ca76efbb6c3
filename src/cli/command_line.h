// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// The command line every program shares, o3_avk and the companion tools,
// parsed by the C library's
// getopt_long as GNU programs parse theirs: operands and options in any order,
// --name=value and --name value, -oFILE and -o FILE, unambiguous abbreviations
// of long names, grouped short options (-qh), -- before operands that begin
// with a dash; -h and --help (usage on standard output, status 0), --version,
// acting where they stand; a usage error on standard error with status 2.
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "edge/run_error.h"

namespace o3avk {

inline constexpr int exit_ok = 0;
inline constexpr int exit_failure = row_of(failure_kind::input).exit_status;
inline constexpr int exit_usage = row_of(failure_kind::usage).exit_status;

// One option of a program: how it is given, where it goes, and its line in
// the help, which is made from the table of options alone.
struct option {
    char short_name = 0;              // 'o', or 0 for none
    const char* long_name = nullptr;  // "output", or nullptr for none
    std::optional<std::string>* value = nullptr;  // an option that takes a value, set when given (the last wins)
    bool* flag = nullptr;                          // an option that does not
    // For a value: what is wrong with it (a usage error where it stands), or nothing.
    std::optional<std::string> (*check)(const std::string& value) = nullptr;
    const char* argument = "VALUE";  // the value's name in the help: "FILE"
    std::string description;         // the help's text; '\n' begins a continuation line
};

struct command {
    const char* program;   // "o3_avk_plot"
    const char* synopsis;  // "[OUTPUT_FILE] [-o PICTURE.svg]"
    std::string about;     // what the program does, before the options
    std::string notes;     // after the options: environment, exit statuses
    std::size_t most_operands;
};

// The help: the usage line, `about`, one aligned entry per option (then -h,
// --help and --version, which every program has), `notes`, and where bugs
// are reported.
std::string help_text(const command& tool, std::span<const option> options);

// Parses argv into the options and `operands`. Returns the status to exit
// with when the tool should not run (--help, --version, a usage error).
std::optional<int> parse_command_line(int argc, const char* const* argv, const command& tool,
                                      std::initializer_list<option> options,
                                      std::vector<std::string>& operands);

// A usage error found after parsing (an option's value that does not fit):
// why, the synopsis and where help is, on standard error; returns exit_usage.
int usage_error(const command& tool, const std::string& why);

// All of `text` to standard output, flushed; false with `error` set (an
// errno value) when the write fails (a full device, a closed pipe).
bool write_standard_output(std::string_view text, int& error);

}  // namespace o3avk
