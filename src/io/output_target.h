// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// Where the output file is written. A regular file (or a name that does not
// exist yet) is written under a temporary name beside it and renamed over it
// when complete, so that a stopped or concurrent run never leaves a torn or
// mixed file; the temporary name, TARGET.tmp-HOST-PID-XXXXXXXX, lets a later
// run on the same host remove what a killed run left behind. A symbolic link
// is followed to its final target, which is then
// replaced. A target that is not a regular file (a device such as /dev/null)
// is written directly.
#include <string>

namespace o3avk {

class output_target {
public:
    // Creates the file to write into. Throws run_error when it cannot.
    explicit output_target(const std::string& name);
    // An uncommitted temporary file is removed: the earlier output stays.
    ~output_target();
    output_target(const output_target&) = delete;
    output_target& operator=(const output_target&) = delete;

    int fd() const { return fd_; }
    // False for a device written directly, which cannot be cut back.
    bool can_truncate() const { return !direct_; }
    // A device or a FIFO, written directly rather than replaced.
    bool direct() const { return direct_; }
    // The temporary file (not for a direct target), for a writer that opens
    // files by name; fd() stays open on the same file.
    const std::string& temporary_path() const { return temporary_; }
    // Reserves the space of a file of `bytes` bytes before it is written,
    // where the filesystem can (nothing happens otherwise). Its blocks are
    // then assigned as it is written rather than when it replaces the earlier
    // file: ext4 assigns the blocks of a file written without reserving and
    // renamed over another at that rename, writing it all out first, which
    // for a large output took longer than writing it.
    void reserve_space(long long bytes);
    // Closes the file and gives it its final name. From then on the run is
    // complete, and the stop signals are ignored.
    void commit();

private:
    std::string name_;      // as the user knows it, for diagnostics
    std::string target_;    // the final target, links followed
    std::string temporary_;
    int fd_ = -1;
    long long reserved_ = 0;  // bytes reserved by reserve_space
    bool direct_ = false;
    bool committed_ = false;
};

// The directory part of a path: "." for a bare name, "/" for a file at the root.
std::string directory_of(const std::string& path);

// From now on SIGTERM, SIGINT, SIGHUP and SIGPIPE, each unless the process
// started with it ignored, remove the temporary output file and end the
// process with status 128 plus the signal number, until the output is
// committed.
void install_stop_handlers();

// Opens the null device onto any of the descriptors 0, 1 and 2 that is closed,
// so that no file opened later takes its place.
void occupy_closed_standard_descriptors();

}  // namespace o3avk
