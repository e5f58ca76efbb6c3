/*
 * Scans a tool's arguments from left to right and stores flags and values through the pointers in
 * its option table, so the caller's variables change as the scan goes. An empty result means the
 * tool goes on; a number is the status to exit with. A bad argument ends the scan at once, but
 * what was stored before it stays.
 */
#include "command_line.h"

namespace o3avk::tool {

int usage_error(const command& tool, const std::string& why) {
    std::fprintf(stderr, "%s: %s\nusage: %s %s\nTry '%s --help' for more information.\n", tool.program,
                 why.c_str(), tool.program, tool.synopsis, tool.program);
    return exit_usage;
}

namespace {

// The result points into the array behind the caller's list, which copying the list does not
// duplicate, so it stays valid here after the return.
const option* find_option(std::initializer_list<option> options, std::string_view name) {
    for (const option& o : options) {
        if (o.name == name) return &o;
    }
    return nullptr;
}

}  // namespace

std::optional<int> parse_command_line(int argc, const char* const* argv, const command& tool,
                                      std::initializer_list<option> options,
                                      std::vector<std::string>& operands) {
    bool options_end = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // A lone "-" or an empty argument is an operand, as is everything after "--".
        const bool is_option = !options_end && arg.size() > 1 && arg[0] == '-';
        if (!is_option) {
            if (operands.size() == tool.most_operands) {
                return usage_error(tool, "unexpected operand '" + std::string(arg) + "'");
            }
            operands.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            options_end = true;
        } else if (arg == "--help") {
            std::printf("usage: %s %s\n%s", tool.program, tool.synopsis, tool.help);
            // Buffered output may fail only when flushed, so a full device shows up here.
            return std::fflush(stdout) == 0 ? exit_ok : exit_failure;
        } else if (arg == "--version") {
            std::printf("%s %s\n", tool.program, O3AVK_VERSION);
            return std::fflush(stdout) == 0 ? exit_ok : exit_failure;
        } else if (const std::size_t equals = arg.find('='); arg.starts_with("--") && equals != std::string_view::npos) {
            // --name=value, for an option that takes a value
            const option* o = find_option(options, arg.substr(0, equals));
            // A flag has no value pointer, so "--force=1" is refused as unknown. The split is at
            // the first '=': "--station=a=b" stores "a=b", and "--station=" an empty string.
            if (o == nullptr || o->value == nullptr) {
                return usage_error(tool, "unknown option '" + std::string(arg) + "'");
            }
            *o->value = std::string(arg.substr(equals + 1));
        } else if (const option* o = find_option(options, arg); o == nullptr) {
            return usage_error(tool, "unknown option '" + std::string(arg) + "'");
        } else if (o->flag != nullptr) {
            *o->flag = true;
        } else if (i + 1 == argc) {
            // Otherwise the next argument is taken whatever it looks like: "-o --help" stores
            // "--help".
            return usage_error(tool, "option '" + std::string(arg) + "' needs a value");
        } else {
            *o->value = argv[++i];
        }
    }
    return std::nullopt;
}

void report_error(const command& tool, const std::string& message) {
    std::fprintf(stderr, "%s: error: %s\n", tool.program, message.c_str());
}

}  // namespace o3avk::tool
