// Output faults: a full disk and a file-size limit end the run with a
// diagnostic and keep the whole lines written before.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/table_fixtures.h"
#include "support/test_directory.h"

namespace o3avk {
namespace {

using testing::test_directory;

constexpr std::size_t header_bytes = 262;
constexpr std::size_t record_bytes = 708;  // 706 characters and CR LF

std::string series_of(int records) {
    std::string text;
    for (int i = 0; i < records; ++i) text += "2012 " + std::to_string(15 + i % 300) + ".25 310\n";
    return text;
}

TEST(OutputFault, AFullDiskEndsTheRun) {
    test_directory dir;
    testing::write_station_inputs(dir, "1", series_of(10));
    std::filesystem::create_symlink("/dev/full", dir.file("o3_avk_output.dat"));
    const auto result = testing::run_o3_avk(dir);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("file o3_avk_output.dat, line 1: cannot write the line: No space left on device"),
              std::string::npos)
        << result.err;
}

TEST(OutputFault, AFileSizeLimitKeepsTheWholeLinesWritten) {
    // 3000 records: far more than one output buffer, so the limit strikes
    // in the middle of a line while earlier buffers are already in the file.
    const std::string series = series_of(3000);
    test_directory complete;
    testing::write_station_inputs(complete, "1", series);
    ASSERT_EQ(testing::run_o3_avk(complete).status, 0);
    const std::string full = complete.read("o3_avk_output.dat");

    test_directory dir;
    testing::write_station_inputs(dir, "1", series);
    const std::size_t kept_records = 1600;
    const long long limit = static_cast<long long>(header_bytes + kept_records * record_bytes + 300);
    const auto result = testing::run_o3_avk(dir, limit);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("file o3_avk_output.dat, line 1606: cannot write the line: File too large "
                              "(the first 1605 lines are in the file)"),
              std::string::npos)
        << result.err;
    const std::string kept = dir.read("o3_avk_output.dat");
    EXPECT_EQ(kept.size(), header_bytes + kept_records * record_bytes);
    EXPECT_EQ(kept, full.substr(0, kept.size()));
}

}  // namespace
}  // namespace o3avk
