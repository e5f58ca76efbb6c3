// SPDX-License-Identifier: BSD-3-Clause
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

// A target's inputs that once failed, then its seed corpus.
template <typename Target>
void replay_target(const char* name, Target target) {
    ASSERT_NO_FATAL_FAILURE(replay(fs::path(O3AVK_FUZZ_DIR) / "regressions" / name, target));
    ASSERT_NO_FATAL_FAILURE(replay(fs::path(O3AVK_FUZZ_DIR) / "corpus" / name, target));
}

TEST(FuzzReplay, ReaderInputs) {
    ASSERT_NO_FATAL_FAILURE(replay_target("reader", fuzzing::free_format_reader));
}

TEST(FuzzReplay, ParserInputs) {
    ASSERT_NO_FATAL_FAILURE(replay_target("parsers", fuzzing::input_parsers));
}

TEST(FuzzReplay, EngineEntryInputs) {
    ASSERT_NO_FATAL_FAILURE(replay_target("engine", fuzzing::engine_matches_reference_on_entries));
}

TEST(FuzzReplay, EngineEveryEntryInputs) {
    ASSERT_NO_FATAL_FAILURE(replay_target("engine_every_entry", fuzzing::engine_matches_reference_on_every_entry));
}

TEST(FuzzReplay, EditedTableInputs) {
    ASSERT_NO_FATAL_FAILURE(replay_target("tables", fuzzing::edited_tables));
}

TEST(FuzzReplay, OutputReaderInputs) {
    ASSERT_NO_FATAL_FAILURE(replay_target("outputs", fuzzing::output_reader_passes));
}

TEST(FuzzReplay, PatchedEngineInputs) {
    ASSERT_NO_FATAL_FAILURE(replay_target("patches", fuzzing::engine_matches_reference_on_patches));
}

}  // namespace
}  // namespace o3avk
