// SPDX-License-Identifier: BSD-3-Clause
// What every program answers on its command line, and where each answer goes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include <o3avk/provenance.h>
#include "support/test_directory.h"

namespace o3avk {
namespace {

using testing::test_directory;

// Runs the built programs as child processes and compares their exit status, standard output,
// standard error and written files with what is expected. Each test makes a directory of its own,
// puts there what the programs read and passes it to run_program, so relative names in the
// arguments refer to files in that directory. The expected status is 0 for success, 1 for a run
// that failed and 2 for a usage error. Several tests walk a table of cases, and a trace or a
// streamed name tells which row failed.
struct program {
    const char* name;
    const char* path;
};

// The paths are macros that the build has to define. The netCDF tool joins the list only when its
// macro is defined, so a build without it still tests the other four.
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
        // rfind with start position 0 can match only at the very beginning, which makes it a
        // prefix test. The blank after the name matters: without it the usage line of o3_avk_check
        // would also pass for o3_avk.
        EXPECT_EQ(help.out.rfind(std::string("usage: ") + p.name + " ", 0), 0u) << p.name << ": " << help.out;
        EXPECT_EQ(help.err, "") << p.name;

        const auto version = testing::run_program(p.path, {"--version"}, dir.path());
        EXPECT_EQ(version.status, 0) << p.name;
        EXPECT_EQ(version.out, std::string(p.name) + " " + program_version + "\n"
                               "Copyright (C) 2026 the o3_avk authors\n"
                               "License BSD-3-Clause\n"
                               "This is free software: you are free to change and redistribute it.\n")
            << p.name;

        // A help or version nobody receives is a failure with its message.
        testing::run_options full;
        // Here standard output refuses the data for want of space. Buffered output may report such
        // an error as late as the flush, so a program that ignores the result of its last write
        // would exit with 0 and fail this check.
        full.console = testing::console_kind::device_full;
        for (const char* what : {"help", "version"}) {
            const auto lost = testing::run_program(p.path, {std::string("--") + what}, dir.path(), full);
            EXPECT_EQ(lost.status, 1) << p.name;
            EXPECT_EQ(lost.err, std::string(p.name) + ": error: standard output: cannot write the " + what +
                                    ": No space left on device\n");
        }

        // A usage error leaves standard output empty, so that a pipeline reading it never takes
        // the usage text for data.
        const auto bogus = testing::run_program(p.path, {"--bogus"}, dir.path());
        EXPECT_EQ(bogus.status, 2) << p.name;
        EXPECT_EQ(bogus.out, "") << p.name;
        EXPECT_NE(bogus.err.find("usage: "), std::string::npos) << p.name << ": " << bogus.err;
    }
    // This comes after every program has run with all its options, so one stray file from any of
    // them fails it.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(CommandLine, ToolsNameWhatIsWrongWithTheirArguments) {
    test_directory dir;
    struct usage_case {
        const char* path;
        std::vector<std::string> arguments;
        const char* reason;
    };
    // Each reason is the start of the expected message. In '-qx' the group is taken apart: q is
    // accepted and x is the letter reported. '-5' after --records is read as that option's value,
    // not as an option, and then fails the range. Latitude 95 fails the range as well, while 90
    // lies within it and is refused for another reason: no series can be made there.
    const usage_case cases[] = {
        {O3AVK_PLOT, {"a.dat", "b.dat"}, "o3_avk_plot: unexpected operand 'b.dat'\n"},
        {O3AVK_PLOT, {"-o"}, "o3_avk_plot: option requires an argument -- 'o'\n"},
        {O3AVK_PLOT, {"--output"}, "o3_avk_plot: option '--output' requires an argument\n"},
        {O3AVK_CHECK, {"-x"}, "o3_avk_check: invalid option -- 'x'\n"},
        {O3AVK_CHECK, {"--stations"}, "o3_avk_check: unrecognized option '--stations'\n"},
        {O3AVK_CHECK, {"-qx"}, "o3_avk_check: invalid option -- 'x'\n"},
        {O3AVK_CHECK, {"--station=yes"}, "o3_avk_check: option '--station' doesn't allow an argument\n"},
        {O3AVK_MAKE_INPUTS, {}, "o3_avk_make_inputs: no DIRECTORY given\n"},
        {O3AVK_MAKE_INPUTS, {"d", "--records", "-5"},
         "o3_avk_make_inputs: --records takes a whole number from 0 to 100000000\n"},
        {O3AVK_MAKE_INPUTS, {"d", "--station", "95,0"},
         "o3_avk_make_inputs: --station takes LATITUDE,LONGITUDE in degrees, -90 to 90 north and -180 to 180 east, "
         "not '95,0'\n"},
        {O3AVK_MAKE_INPUTS, {"d", "--station=43.9"}, "o3_avk_make_inputs: --station takes LATITUDE,LONGITUDE"},
        {O3AVK_MAKE_INPUTS, {"d", "--station=90,0"},
         "o3_avk_make_inputs: the sun neither rises nor sets at latitude 90 on any day of the year: no series can "
         "be made there (--records 0 makes the rest)\n"},
    };
    for (const usage_case& c : cases) {
        // None of the files and directories named in the table exist here, so the expected text
        // has to come from the check of the arguments and not from reading input.
        const auto result = testing::run_program(c.path, c.arguments, dir.path());
        EXPECT_EQ(result.status, 2) << c.reason;
        // Only the start is compared, because more text may follow the reason. The row for
        // '--station=43.9' relies on this: its reason stops in the middle of the message.
        EXPECT_EQ(result.err.rfind(c.reason, 0), 0u) << result.err;
    }
}

// Each tool takes the forms GNU programs take: --name=value, -oVALUE, long
// forms of the short options, unambiguous abbreviations, grouped short
// options, options after operands; each row's variants give what its first
// form gives (status, standard output and the file written).
TEST(CommandLine, EveryToolTakesTheGnuForms) {
    test_directory dir;
    // The name matters: the plot variants without an operand find their input under it in the
    // working directory.
    dir.write("o3_avk_output.dat", testing::read_file(O3AVK_TEST_DATA "/hand_checked/expected_output.dat"));
    // The station directory is the input of the o3_avk_check rows. Without it those runs would
    // have nothing to check, hence the ASSERT.
    ASSERT_EQ(testing::run_program(O3AVK_MAKE_INPUTS, {"station", "--records", "3"}, dir.path()).status, 0);
    struct forms {
        const char* path;
        const char* written;  // the file the tool writes, or "" for standard output alone
        std::vector<std::vector<std::string>> variants;
    };
    // The first variant of a row is the reference for the others, so it should be the plainest
    // form. The abbreviations have to stay unambiguous: a new option that also starts with 'sta',
    // 'qu', 'he', 'rec' or 'se' would break a row here. '--help' followed by '--version' must
    // print the help alone, since it is compared with plain '--help'.
    std::vector<forms> rows = {
        {O3AVK_PLOT, "p.svg", {{"-o", "p.svg"}, {"-op.svg"}, {"--output=p.svg"}, {"--output", "p.svg"},
                               {"--out=p.svg", "o3_avk_output.dat"}, {"-o", "p.svg", "--", "o3_avk_output.dat"}}},
        {O3AVK_CHECK, "", {{"station", "--station", "-q"}, {"--station", "station", "--quiet"},
                           {"--sta", "--qu", "station"}}},
        {O3AVK_CHECK, "", {{"--help"}, {"-h"}, {"-qh"}, {"--help", "--version"}, {"--he"}}},
        {O3AVK_MAKE_INPUTS, "made/example_series.dat", {{"made", "--records", "4", "--seed", "7"},
                                                        {"--records=4", "made", "--seed=7"},
                                                        {"--rec=4", "--se", "7", "made"}}},
    };
#ifdef O3AVK_TO_NETCDF
    rows.push_back({O3AVK_TO_NETCDF, "", {{"o3_avk_output.dat", "-o", "k.nc", "--station", "OHP"},
                                          {"--station=OHP", "-ok.nc", "o3_avk_output.dat"},
                                          {"--sta", "OHP", "--output=k.nc"}}});
#endif
    for (const forms& row : rows) {
        std::string first_out, first_file;
        // The value -1 marks that no variant of the row has run yet. The first run replaces it and
        // leaves its output and file as the reference.
        int first_status = -1;
        for (const auto& arguments : row.variants) {
            SCOPED_TRACE(std::string(row.path) + " " + testing::join_lines(arguments, " "));
            // make_inputs refuses a directory that already holds its files unless it is given
            // --force, so the set of the previous variant has to go before the next one runs.
            if (std::string(row.written).rfind("made/", 0) == 0) std::filesystem::remove_all(dir.file("made"));
            const auto result = testing::run_program(row.path, arguments, dir.path());
            const std::string file = *row.written ? dir.read(row.written) : "";
            if (first_status < 0) {
                first_status = result.status, first_out = result.out, first_file = file;
                // The reference itself must succeed. Otherwise a row whose variants all failed in
                // the same way would pass.
                EXPECT_EQ(result.status, 0) << result.err;
                continue;
            }
            EXPECT_EQ(result.status, first_status) << result.err;
            EXPECT_EQ(result.out, first_out);
            // Comparing inside EXPECT_TRUE keeps a mismatch from printing two whole files.
            EXPECT_TRUE(file == first_file);
        }
    }
}

TEST(Plot, WritesToStandardOutputAndNamesTheReasonItCannotWrite) {
    test_directory dir;
    dir.write("o3_avk_output.dat", testing::read_file(O3AVK_TEST_DATA "/hand_checked/expected_output.dat"));
    // Without arguments the tool reads o3_avk_output.dat and writes o3_avk_kernels.svg, which
    // serves as the reference below.
    const auto to_file = testing::run_program(O3AVK_PLOT, {}, dir.path());
    ASSERT_EQ(to_file.status, 0) << to_file.err;
    const auto to_stdout = testing::run_program(O3AVK_PLOT, {"-o", "-"}, dir.path());
    EXPECT_EQ(to_stdout.status, 0) << to_stdout.err;
    // Equality with the file also proves that no message is mixed into the picture on standard
    // output.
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

// The tools write their files by the program's rules for its output: a link
// is followed and its target replaced, a device is written directly, a FIFO
// only when a process reads it.
TEST(ToolOutput, LinksDevicesAndFifosAreTreatedAsTheProgramTreatsThem) {
    // The link and its target lie in different directories, so a tool that replaced the link
    // itself, or wrote beside it, would be noticed.
    test_directory dir, elsewhere;
    dir.write("o3_avk_output.dat", testing::read_file(O3AVK_TEST_DATA "/hand_checked/expected_output.dat"));
    // Each row holds the program's path and then its arguments up to '-o'. run_with skips the path
    // and appends the target as the value of '-o'.
    std::vector<std::vector<std::string>> tools = {{O3AVK_PLOT, "-o"}};
#ifdef O3AVK_TO_NETCDF
    tools.push_back({O3AVK_TO_NETCDF, "o3_avk_output.dat", "-o"});
#endif
    for (const auto& tool : tools) {
        SCOPED_TRACE(tool[0]);
        const auto run_with = [&](const std::string& target) {
            std::vector<std::string> arguments(tool.begin() + 1, tool.end());
            arguments.push_back(target);
            return testing::run_program(tool[0], arguments, dir.path());
        };
        const auto plain = run_with("plain.out");
        ASSERT_EQ(plain.status, 0) << plain.err;
        // The second tool finds the links and the FIFO left by the first, and create_symlink and
        // mkfifo both fail on a name that exists. Removing a name that is not there is no error,
        // so the first round passes too.
        std::filesystem::remove(dir.file("link.out"));
        elsewhere.write("target.out", "earlier");
        std::filesystem::create_symlink(elsewhere.file("target.out"), dir.file("link.out"));
        EXPECT_EQ(run_with("link.out").status, 0);
        EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.out")));
        // The new file in place of the earlier one (its text names the target, so it is not plain.out's).
        EXPECT_EQ(elsewhere.read("target.out").substr(0, 4), dir.read("plain.out").substr(0, 4));
        std::filesystem::remove(dir.file("null.out"));
        // A tool that wrote a temporary file and renamed it over the target would put a regular
        // file in place of the link or, with enough rights, of the device.
        std::filesystem::create_symlink("/dev/null", dir.file("null.out"));
        EXPECT_EQ(run_with("null.out").status, 0);
        EXPECT_EQ(std::filesystem::read_symlink(dir.file("null.out")), "/dev/null");
        EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
        std::filesystem::remove(dir.file("fifo.out"));
        // A plain open of a FIFO for writing waits until some process opens it for reading. As
        // nothing reads this one, a tool without a check would hang here instead of exiting with
        // 1.
        ASSERT_EQ(::mkfifo(dir.file("fifo.out").c_str(), 0644), 0);
        const auto no_reader = run_with("fifo.out");
        EXPECT_EQ(no_reader.status, 1);
        EXPECT_NE(no_reader.err.find("file fifo.out: cannot write the output: it is a FIFO that no process reads"),
                  std::string::npos) << no_reader.err;
        EXPECT_TRUE(std::filesystem::is_fifo(dir.file("fifo.out")));
    }
}

}  // namespace
}  // namespace o3avk
