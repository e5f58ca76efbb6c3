// SPDX-License-Identifier: BSD-3-Clause
// The test programs' main: GoogleTest's, with every test checked for leaving
// /dev/null the file it found. Tests point outputs and consoles at devices;
// a run that replaced or removed its target instead of writing it would
// turn /dev/null into a regular file for the whole machine, and this names
// the test that ran meanwhile (with ctest -j, one of those that did). The same check as tests/support/dev_null_guard.sh, for
// the tests that are scripts.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

namespace {

constexpr char guarded[] = "/dev/null";

// The file at a path as lstat(2) tells it apart: type, inode, file system
// and device numbers; nothing when there is none.
struct file_identity {
    bool present = false;
    mode_t type = 0;
    ino_t inode = 0;
    dev_t file_system = 0;
    dev_t device = 0;

    bool operator==(const file_identity&) const = default;
};

file_identity identity_of(const char* path) {
    struct stat st {};
    if (::lstat(path, &st) != 0) return {};
    return {true, st.st_mode & S_IFMT, st.st_ino, st.st_dev, st.st_rdev};
}

std::string described(const file_identity& f) {
    if (!f.present) return "missing";
    std::ostringstream text;
    text << (S_ISCHR(f.type)   ? "character device"
             : S_ISREG(f.type) ? "regular file"
             : S_ISLNK(f.type) ? "symbolic link"
                               : "file of type " + std::to_string(f.type))
         << ", inode " << f.inode << " on device " << major(f.file_system) << ":" << minor(f.file_system)
         << ", device numbers " << major(f.device) << ":" << minor(f.device);
    return text.str();
}

class dev_null_guard : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo&) override { before_ = identity_of(guarded); }

    // A failure of the test itself, which the result printer then shows.
    void OnTestEnd(const testing::TestInfo& test) override {
        const file_identity after = identity_of(guarded);
        if (after != before_) {
            ADD_FAILURE() << guarded << " changed while " << test.test_suite_name() << "." << test.name()
                          << " ran: before, " << described(before_) << "; after, " << described(after);
        }
    }

private:
    file_identity before_;
};

// A test that failed while the temporary directory had little room left
// says so: the cause may be the disk (other jobs filling it), not the
// program, and the test's own messages then show "No space left on device".
class disk_space_note : public testing::EmptyTestEventListener {
public:
    void OnTestEnd(const testing::TestInfo& test) override {
        if (!test.result()->Failed()) return;
        const std::string directory = std::filesystem::temp_directory_path().string();
        struct statvfs room {};
        if (::statvfs(directory.c_str(), &room) != 0) return;
        const unsigned long long free_bytes = static_cast<unsigned long long>(room.f_bavail) * room.f_frsize;
        if (free_bytes >= low_room) return;
        std::fprintf(stderr, "note: %s has only %llu MB free: this failure may be the disk's (No space left on device)\n",
                     directory.c_str(), free_bytes >> 20);
    }

private:
    static constexpr unsigned long long low_room = 512ull << 20;  // the largest test writes some 300 MB
};

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // After the result printer, which is therefore told of a test's end after it.
    testing::UnitTest::GetInstance()->listeners().Append(new dev_null_guard);
    testing::UnitTest::GetInstance()->listeners().Append(new disk_space_note);
    return RUN_ALL_TESTS();
}
