// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// A genuinely full disk for the tests: a tmpfs of a few pages mounted in a
// mount namespace of the test process's own (the programs it starts share
// it), so that nothing of it is seen outside or outlives the process.
#include <cstddef>
#include <filesystem>
#include <string>

namespace o3avk::testing {

class small_tmpfs {
public:
    // Mounts `bytes` of tmpfs at the directory `path`, which must exist.
    small_tmpfs(const std::filesystem::path& path, std::size_t bytes);
    ~small_tmpfs();
    small_tmpfs(const small_tmpfs&) = delete;
    small_tmpfs& operator=(const small_tmpfs&) = delete;

    // False where the system refuses (the tests do not run as root, or
    // without mount namespaces); why() then says why, for a skip.
    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }
    // Fills the file system but for about `room` bytes (whole pages).
    void leave_room(std::size_t room) const;

private:
    std::filesystem::path path_;
    bool mounted_ = false;
    std::string why_;
};

}  // namespace o3avk::testing
