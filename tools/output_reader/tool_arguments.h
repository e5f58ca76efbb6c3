#pragma once
// The command line the companion tools share: [INPUT] [-o OUTPUT].
#include <cstdio>
#include <optional>
#include <string>

namespace o3avk::output {

struct tool_files {
    std::string input;
    std::string output;
};

// The files named on the command line, or nothing (after printing `usage`
// to standard error) when the arguments do not fit.
inline std::optional<tool_files> parse_tool_arguments(int argc, char** argv, tool_files defaults,
                                                      const char* usage) {
    bool input_given = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-o" && i + 1 < argc) {
            defaults.output = argv[++i];
        } else if (!arg.empty() && arg[0] != '-' && !input_given) {
            defaults.input = arg;
            input_given = true;
        } else {
            std::fputs(usage, stderr);
            return std::nullopt;
        }
    }
    return defaults;
}

}  // namespace o3avk::output
