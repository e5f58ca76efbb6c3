// SPDX-License-Identifier: BSD-3-Clause
// The space an output reserves before it is written: what is not written goes
// back when the file takes its name, so that it takes no more space than its
// bytes need.
#include "files/output_target.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/test_directory.h"

namespace o3avk {
namespace {

TEST(OutputTarget, SpaceReservedBeyondWhatIsWrittenGoesBack) {
    testing::test_directory dir;
    const std::string name = dir.file("out.dat").string();
    for (const long long reserved : {0LL, 5000LL, 1LL << 22}) {
        SCOPED_TRACE(reserved);
        dir.write("out.dat", std::string(100000, 'o'));  // the earlier output, replaced
        {
            output_target target(name);
            target.reserve_space(reserved);
            const std::string text(5000, 'n');
            ASSERT_EQ(::write(target.fd(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
            target.commit();
        }
        struct stat info {};
        ASSERT_EQ(::stat(name.c_str(), &info), 0);
        EXPECT_EQ(info.st_size, 5000);
        // Whole blocks of the filesystem at most: 8 KiB on ext4 and tmpfs.
        EXPECT_LE(static_cast<long long>(info.st_blocks) * 512, 8192) << "blocks of 512 bytes: " << info.st_blocks;
        EXPECT_EQ(dir.read("out.dat"), std::string(5000, 'n'));
    }
}

}  // namespace
}  // namespace o3avk
