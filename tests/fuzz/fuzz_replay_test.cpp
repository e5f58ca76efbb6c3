// Every input the fuzzers once found a fault with, and the seed corpus, run
// through the fuzz targets' code: under the sanitizer build this catches the
// faults coming back.
#include <gtest/gtest.h>

#include <filesystem>
#include <type_traits>

#include "fuzz_entries.h"
#include "support/test_directory.h"

namespace o3avk {
namespace {

namespace fs = std::filesystem;

template <typename Target>
void replay(const fs::path& folder, Target target) {
    ASSERT_TRUE(fs::is_directory(folder)) << folder;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (!entry.is_regular_file() || entry.path().filename() == ".gitkeep") continue;
        SCOPED_TRACE(entry.path().string());
        const std::string bytes = testing::read_file(entry.path());
        if constexpr (std::is_same_v<decltype(target(nullptr, 0)), bool>) {
            EXPECT_TRUE(target(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()))
                << "the engine and the straightforward computation differ";
        } else {
            target(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        }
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

TEST(FuzzReplay, EngineInputs) {
    replay(O3AVK_FUZZ_DIR "/regressions/engine", fuzzing::engine_matches_reference);
    replay(O3AVK_FUZZ_DIR "/corpus/engine", fuzzing::engine_matches_reference);
}

TEST(FuzzReplay, EditedTableInputs) {
    replay(O3AVK_FUZZ_DIR "/regressions/tables", fuzzing::edited_tables);
    replay(O3AVK_FUZZ_DIR "/corpus/tables", fuzzing::edited_tables);
}

TEST(FuzzReplay, PatchedEngineInputs) {
    replay(O3AVK_FUZZ_DIR "/regressions/patches", fuzzing::engine_matches_reference_on_patches);
    replay(O3AVK_FUZZ_DIR "/corpus/patches", fuzzing::engine_matches_reference_on_patches);
}

}  // namespace
}  // namespace o3avk
