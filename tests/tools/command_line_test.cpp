// What every program answers on its command line, and where each answer goes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_directory.h"

namespace o3avk {
namespace {

using testing::test_directory;

struct program {
    const char* name;
    const char* path;
};

std::vector<program> programs() {
    std::vector<program> all = {{"o3_avk", O3AVK_EXECUTABLE},
                                {"o3_avk_check", O3AVK_CHECK},
                                {"o3_avk_plot", O3AVK_PLOT},
                                {"o3_avk_make_inputs", O3AVK_MAKE_INPUTS}};
#ifdef O3AVK_TO_NETCDF
    all.push_back({"o3_avk_to_netcdf", O3AVK_TO_NETCDF});
#endif
    return all;
}

TEST(CommandLine, HelpAndVersionGoToStandardOutputAndUsageErrorsToStandardError) {
    test_directory dir;
    for (const program& p : programs()) {
        const auto help = testing::run_program(p.path, {"--help"}, dir.path());
        EXPECT_EQ(help.status, 0) << p.name;
        EXPECT_EQ(help.out.rfind(std::string("usage: ") + p.name + " ", 0), 0u) << p.name << ": " << help.out;
        EXPECT_EQ(help.err, "") << p.name;

        const auto version = testing::run_program(p.path, {"--version"}, dir.path());
        EXPECT_EQ(version.status, 0) << p.name;
        EXPECT_EQ(version.out, std::string(p.name) + " " O3AVK_TEST_VERSION "\n") << p.name;

        const auto bogus = testing::run_program(p.path, {"--bogus"}, dir.path());
        EXPECT_EQ(bogus.status, 2) << p.name;
        EXPECT_EQ(bogus.out, "") << p.name;
        EXPECT_NE(bogus.err.find("usage: "), std::string::npos) << p.name << ": " << bogus.err;
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(CommandLine, ToolsNameWhatIsWrongWithTheirArguments) {
    test_directory dir;
    struct usage_case {
        const char* path;
        std::vector<std::string> arguments;
        const char* reason;
    };
    const usage_case cases[] = {
        {O3AVK_PLOT, {"a.dat", "b.dat"}, "o3_avk_plot: unexpected operand 'b.dat'\n"},
        {O3AVK_PLOT, {"-o"}, "o3_avk_plot: option '-o' needs a value\n"},
        {O3AVK_CHECK, {"-x"}, "o3_avk_check: unknown option '-x'\n"},
        {O3AVK_MAKE_INPUTS, {}, "o3_avk_make_inputs: no DIRECTORY given\n"},
        {O3AVK_MAKE_INPUTS, {"d", "--records", "-5"},
         "o3_avk_make_inputs: --records takes a whole number from 0 to 100000000\n"},
    };
    for (const usage_case& c : cases) {
        const auto result = testing::run_program(c.path, c.arguments, dir.path());
        EXPECT_EQ(result.status, 2) << c.reason;
        EXPECT_EQ(result.err.rfind(c.reason, 0), 0u) << result.err;
    }
}

TEST(Plot, WritesToStandardOutputAndNamesTheReasonItCannotWrite) {
    test_directory dir;
    dir.write("o3_avk_output.dat", testing::read_file(O3AVK_TEST_DATA "/hand_checked/expected_output.dat"));
    const auto to_file = testing::run_program(O3AVK_PLOT, {}, dir.path());
    ASSERT_EQ(to_file.status, 0) << to_file.err;
    const auto to_stdout = testing::run_program(O3AVK_PLOT, {"-o", "-"}, dir.path());
    EXPECT_EQ(to_stdout.status, 0) << to_stdout.err;
    EXPECT_EQ(to_stdout.out, dir.read("o3_avk_kernels.svg"));
    const auto nowhere = testing::run_program(O3AVK_PLOT, {"-o", "/nonexistent/x.svg"}, dir.path());
    EXPECT_EQ(nowhere.status, 1);
    EXPECT_EQ(nowhere.err, "o3_avk_plot: error: file /nonexistent/x.svg: the directory /nonexistent does not exist\n");
    testing::run_options full;
    full.console = testing::console_kind::device_full;
    const auto full_console = testing::run_program(O3AVK_PLOT, {"-o", "-"}, dir.path(), full);
    EXPECT_EQ(full_console.status, 1);
    EXPECT_NE(full_console.err.find("standard output: cannot write: No space left on device"), std::string::npos)
        << full_console.err;
}

}  // namespace
}  // namespace o3avk
