// SPDX-License-Identifier: BSD-3-Clause
#include "cli/command_line.h"

#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "edge/diagnostics.h"
#include "edge/run_error.h"
#include "edge/version.h"

namespace o3avk {

// Turns a program's table of options into the tables getopt_long wants, walks the arguments, and
// writes values and flags through the pointers the table holds. The help is made from the same
// table, so an option added there is both parsed and described. Parsing returns an exit status
// when the program should stop and nothing when it should go on. Operands are collected once the
// options are done. getopt_long keeps its position in global variables, so two parses must not run
// at the same time.
int usage_error(const command& tool, const std::string& why) {
    // An empty `why` leaves out the message and prints just the synopsis and the pointer to the
    // help.
    if (!why.empty()) report(diagnostic_severity::usage, why);
    std::fprintf(stderr, "usage: %s %s\nTry '%s --help' for more information.\n", tool.program, tool.synopsis,
                 tool.program);
    return exit_usage;
}

namespace {

// The keys start above 255, out of reach of a short option's character, which serves as its own
// key.
constexpr int help_key = 256;
constexpr int version_key = 257;
constexpr int first_option_key = 258;  // long options without a short name

// What --version says below the name and version, in GNU's form, for every
// program alike: the holder and licence of LICENSE.
constexpr char version_notice[] =
    "Copyright (C) 2026 the o3_avk authors\n"
    "License BSD-3-Clause\n"
    "This is free software: you are free to change and redistribute it.\n";

// The help or the version on standard output; a write that fails (a full
// device, a closed pipe) is a failure like any other, with its message.
int answer(const char* what, const std::string& text) {
    // Set by write_standard_output when it fails, and read only then.
    int error = 0;
    if (write_standard_output(text, error)) return exit_ok;
    report(diagnostic_severity::error,
           std::string("standard output: cannot write the ") + what + ": " + system_message(error));
    return row_of(failure_kind::output).exit_status;
}

// "  -o, --output=FILE", "      --harp": an option as the help shows it.
std::string option_heading(const option& o) {
    // Six spaces take the place of "  -o, ", so long names line up whether or not there is a short
    // one.
    std::string text = o.short_name != 0 ? std::string("  -") + o.short_name + (o.long_name ? ", " : "") : "      ";
    if (o.long_name != nullptr) text += std::string("--") + o.long_name;
    if (o.value != nullptr) text += (o.long_name != nullptr ? "=" : " ") + std::string(o.argument);
    return text;
}

}  // namespace

std::string help_text(const command& tool, std::span<const option> options) {
    // A copy, so that the two options every program has can be added without touching the caller's
    // table.
    std::vector<option> all(options.begin(), options.end());
    all.push_back({.short_name = 'h', .long_name = "help", .description = "this text"});
    all.push_back({.long_name = "version", .description = "the version"});
    std::size_t width = 0;
    // Measured after those two are added, since their headings count as well.
    for (const option& o : all) width = std::max(width, option_heading(o).size());
    std::string text = std::string("usage: ") + tool.program + " " + tool.synopsis + "\n" + tool.about;
    for (const option& o : all) {
        const std::string heading = option_heading(o);
        // `width` is the longest heading, so the subtraction cannot go below zero and at least two
        // spaces follow. With "  -o, --output=FILE" (19) as the longest, "  -h, --help" (12) gets
        // 9.
        text += heading + std::string(width + 2 - heading.size(), ' ');
        for (std::size_t at = 0;;) {
            const std::size_t end = o.description.find('\n', at);
            // On the last line `end` is npos and the count is huge, which substr cuts to what is
            // left of the text.
            text += o.description.substr(at, end - at) + "\n";
            if (end == std::string::npos) break;
            text += std::string(width + 2, ' ');
            at = end + 1;
        }
    }
    return text + tool.notes + "Report bugs to: " + bug_report_address + "\n";
}

std::optional<int> parse_command_line(int argc, const char* const* argv, const command& tool,
                                      std::initializer_list<option> options,
                                      std::vector<std::string>& operands) {
    std::string short_names = ":h";  // ':' first: a missing value is told apart
    // The C library's struct of the same name, not the option declared in this namespace.
    std::vector<::option> long_options;
    std::vector<const option*> by_key;  // long-only options, from first_option_key on
    for (const option& o : options) {
        // The short and long forms of one option share a key. Options without a short name get
        // 258, 259 and so on, the offset being their place in by_key.
        const int key = o.short_name != 0 ? o.short_name : first_option_key + static_cast<int>(by_key.size());
        if (o.short_name != 0) {
            short_names += o.short_name;
            if (o.value != nullptr) short_names += ':';
        } else {
            by_key.push_back(&o);
        }
        if (o.long_name != nullptr) {
            long_options.push_back({o.long_name, o.value != nullptr ? required_argument : no_argument, nullptr, key});
        }
    }
    long_options.push_back({"help", no_argument, nullptr, help_key});
    long_options.push_back({"version", no_argument, nullptr, version_key});
    // getopt_long finds the end of the table by this all-zero entry.
    long_options.push_back({nullptr, 0, nullptr, 0});

    // getopt_long names the program by argv[0]: give it the tool's name.
    std::vector<char*> arguments;
    arguments.push_back(const_cast<char*>(tool.program));
    // The parser may reorder the pointers to bring operands to the end; working on a copy leaves
    // the caller's argv in its order.
    for (int i = 1; i < argc; ++i) arguments.push_back(const_cast<char*>(argv[i]));
    arguments.push_back(nullptr);
    optind = 0;  // a full restart of the parser's state
    opterr = 0;  // the messages below, in GNU's words
    // Leaves out the closing null pointer.
    const int count = static_cast<int>(arguments.size()) - 1;
    for (int key; (key = getopt_long(count, arguments.data(), short_names.c_str(), long_options.data(), nullptr)) != -1;) {
        // Answered as soon as it is met, so a usage error further left is reported instead of the
        // help, and one further right is not seen.
        if (key == 'h' || key == help_key) {
            return answer("help", help_text(tool, std::span(options.begin(), options.size())));
        }
        if (key == version_key) {
            return answer("version", std::string(tool.program) + " " + program_version + "\n" + version_notice);
        }
        if (key == ':') {
            // `optind` has already moved past the option that lacks its value, so the one before
            // it is the argument as typed.
            const char* given = arguments[static_cast<std::size_t>(optind - 1)];
            if (std::strncmp(given, "--", 2) == 0) return usage_error(tool, std::string("option '") + given + "' requires an argument");
            return usage_error(tool, std::string("option requires an argument -- '") + static_cast<char>(optopt) + "'");
        }
        if (key == '?') {
            const std::string given = arguments[static_cast<std::size_t>(optind - 1)];
            if (given.rfind("--", 0) != 0) {
                return usage_error(tool, std::string("invalid option -- '") + static_cast<char>(optopt) + "'");
            }
            if (optopt != 0) {  // a known option that takes no value, given one
                // Cut at the '=', so "--help=yes" is named as '--help'.
                return usage_error(tool, "option '" + given.substr(0, given.find('=')) + "' doesn't allow an argument");
            }
            return usage_error(tool, "unrecognized option '" + given + "'");
        }
        const option* o = nullptr;
        if (key >= first_option_key) {
            // The inverse of the numbering above: key 259 is entry 1.
            o = by_key[static_cast<std::size_t>(key - first_option_key)];
        } else {
            for (const option& candidate : options) {
                if (candidate.short_name == key) o = &candidate;
            }
        }
        if (o == nullptr) return usage_error(tool, "");
        if (o->flag != nullptr) *o->flag = true;
        // A repeated option overwrites the earlier value. The value is stored before it is
        // checked, so a refused one is already in place when the error status is returned.
        if (o->value != nullptr) *o->value = optarg;
        if (o->check != nullptr) {
            // `optarg` is null for an option that takes no value, so a check belongs only to
            // options that have `value` set.
            if (const auto why = o->check(optarg)) return usage_error(tool, *why);
        }
    }
    // By now the operands stand together from `optind` on, in the order they were given.
    for (int i = optind; i < count; ++i) {
        // Tested before adding, so a limit of 0 refuses the first operand. Entries the caller
        // already had in `operands` count too.
        if (operands.size() == tool.most_operands) {
            return usage_error(tool, std::string("unexpected operand '") + arguments[static_cast<std::size_t>(i)] + "'");
        }
        operands.emplace_back(arguments[static_cast<std::size_t>(i)]);
    }
    return std::nullopt;
}

bool write_standard_output(std::string_view text, int& error) {
    errno = 0;
    // The flush is part of the test because buffered text may fail only when it reaches the
    // device.
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0) return true;
    // errno was cleared beforehand, so 0 here means that the library gave no reason, and EIO
    // stands in for it.
    error = errno != 0 ? errno : EIO;
    return false;
}

}  // namespace o3avk
