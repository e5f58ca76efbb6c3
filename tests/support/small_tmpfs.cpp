// SPDX-License-Identifier: BSD-3-Clause
#include "support/small_tmpfs.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

namespace o3avk::testing {

// Gives a test process a small file system that it can fill up. The constructor works in strict
// order: a mount namespace of its own, private propagation, then the tmpfs; the first failure
// stops the rest and leaves its reason in why_. The destructor detaches the mount only if it was
// made.
small_tmpfs::small_tmpfs(const std::filesystem::path& path, std::size_t bytes) : path_(path) {
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    const char* step = "no mount namespace of the test's own (unshare)";
    // Mounts made once / is private stay in this namespace.
    bool done = ::unshare(CLONE_NEWNS) == 0;
    // step moves on only after a success, so the message names the call that failed.
    if (done) step = "cannot make / private in the test's mount namespace";
    done = done && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    if (done) step = "cannot mount a tmpfs";
    done = done && ::mount("o3avk-test", path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
    if (!done) why_ = std::string(step) + ": " + std::strerror(errno);
    mounted_ = done;
}

small_tmpfs::~small_tmpfs() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
}

void small_tmpfs::leave_room(std::size_t room) const {
    const std::filesystem::path filler = path_ / "filler";
    // An old filler goes first, so that its blocks count as free again.
    std::filesystem::remove(filler);
    struct statvfs status {};
    if (::statvfs(path_.c_str(), &status) != 0) return;
    const std::size_t free_bytes = static_cast<std::size_t>(status.f_bavail) * status.f_frsize;
    if (free_bytes <= room) return;
    std::ofstream out(filler, std::ios::binary);
    const std::string page(status.f_frsize, 'x');
    for (std::size_t left = free_bytes - room; left >= page.size(); left -= page.size()) out << page;
}

}  // namespace o3avk::testing
