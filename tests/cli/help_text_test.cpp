// SPDX-License-Identifier: BSD-3-Clause
// The help is made from the option table alone: each option's heading in one
// aligned column, its description beside it, continuation lines under it.
#include "cli/command_line.h"
#include <o3avk/provenance.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace o3avk {
namespace {

TEST(HelpText, IsMadeFromTheOptionTable) {
    std::optional<std::string> value;
    bool flag = false;
    const command tool{"prog", "[FILE] [-o OUT]", "Does one thing.\n", "Exit status: 0 done.\n", 1};
    const std::vector<option> options = {
        {.short_name = 'o', .long_name = "output", .value = &value, .argument = "OUT", .description = "where to"},
        {.long_name = "force", .flag = &flag, .description = "overwrite\nwhat is there"},
        {.short_name = 'q', .flag = &flag, .description = "quiet"},
    };
    EXPECT_EQ(help_text(tool, options),
              "usage: prog [FILE] [-o OUT]\n"
              "Does one thing.\n"
              "  -o, --output=OUT  where to\n"
              "      --force       overwrite\n"
              "                    what is there\n"
              "  -q                quiet\n"
              "  -h, --help        this text\n"
              "      --version     the version\n"
              "Exit status: 0 done.\n"
              "Report bugs to: " + std::string(bug_report_address) + "\n");
}

}  // namespace
}  // namespace o3avk
