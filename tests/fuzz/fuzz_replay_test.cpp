// Every input the fuzzers once found a fault with, and the seed corpus, run
// through the fuzz targets' code: under the sanitizer build this catches the
// faults coming back.
#include <gtest/gtest.h>

#include <filesystem>

#include "fuzz_entries.h"
#include "support/test_directory.h"

namespace o3avk {
namespace {

namespace fs = std::filesystem;

void replay(const fs::path& folder, void (*target)(const std::uint8_t*, std::size_t)) {
    ASSERT_TRUE(fs::is_directory(folder)) << folder;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (!entry.is_regular_file() || entry.path().filename() == ".gitkeep") continue;
        SCOPED_TRACE(entry.path().string());
        const std::string bytes = testing::read_file(entry.path());
        target(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
}

TEST(FuzzReplay, ReaderInputs) {
    replay(O3AVK_FUZZ_DIR "/regressions/reader", fuzzing::free_format_reader);
    replay(O3AVK_FUZZ_DIR "/corpus/reader", fuzzing::free_format_reader);
}

TEST(FuzzReplay, ParserInputs) {
    replay(O3AVK_FUZZ_DIR "/regressions/parsers", fuzzing::input_parsers);
    replay(O3AVK_FUZZ_DIR "/corpus/parsers", fuzzing::input_parsers);
}

}  // namespace
}  // namespace o3avk
