// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// Where an output file is written. A regular file (or a name that does not
// exist yet) is written under a temporary name beside it (temporary_name.h)
// and renamed over it when complete, so that a stopped or concurrent run
// never leaves a torn or mixed file; a stop signal removes the temporary file
// (process_guard.h). A symbolic link is followed to its final target, which
// is then replaced (or, for a set of files that must stay inside one
// directory, the link itself is replaced and its target left alone). A target that is not a regular file (a device such as
// /dev/null) is written directly; so is a FIFO, when a process reads it. An
// existing file that its owner protected against writing is kept: one
// without any write permission (also for root, whom access() lets write
// anything), or one this process may not write.
#include <string>
#include <vector>

#include "files/file_paths.h"
#include "edge/process_guard.h"

namespace o3avk {

// What becomes of an output name that is a symbolic link.
enum class link_handling {
    follow,   // the link stays; its final target is written (or replaced)
    replace,  // the link is replaced by the new file; its target is never written
};

class output_target {
public:
    // Creates the file to write into. Throws run_error when it cannot.
    explicit output_target(const std::string& name, link_handling links = link_handling::follow);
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
    // "; NAME is unchanged" for a file written under a temporary name, and
    // nothing for a direct target: the end of a failure's message.
    std::string unchanged_note() const;
    // Closes fd() once everything is written (the temporary file stays until
    // commit, or goes with this object), so that a set of outputs does not
    // hold a descriptor each; throws when the close reports a failed write.
    void close_file();
    // Reserves the space of a file of `bytes` bytes before it is written,
    // where the filesystem can (nothing happens otherwise). Its blocks are
    // then assigned as it is written rather than when it replaces the earlier
    // file: ext4 assigns the blocks of a file written without reserving and
    // renamed over another at that rename, writing it all out first, which
    // for a large output took longer than writing it.
    void reserve_space(long long bytes);
    // Gives back the space reserved beyond what was written (the file's
    // modification time changes with it): before the file's bytes are
    // recorded, and otherwise as it is closed.
    void release_reserved_space();
    // Whether the name was a symbolic link that commit replaces.
    bool replaces_link() const { return replaces_link_; }
    // Closes the file and gives it its final name. From then on the work is
    // complete, and the stop signals are ignored.
    void commit();

private:
    friend void commit_together(const std::vector<output_target*>& targets);
    // Creates temporary_ beside target_, open on fd_ and registered.
    void create_temporary();

    std::string name_;      // as the user knows it, for diagnostics
    std::string target_;    // the final target, links followed
    std::string temporary_;
    int fd_ = -1;
    long long reserved_ = 0;  // bytes reserved by reserve_space
    bool direct_ = false;
    bool existed_ = false;  // the final target was there before
    bool replaces_link_ = false;
    bool committed_ = false;
    removed_on_stop registration_;
};

// Commits a set of outputs as one: all are closed, then given their names
// with the stop signals held off, the names that did not exist first, so that
// a failure leaves every name as it was (a new name put in place is removed
// again); then the stop signals are ignored. Throws run_error.
void commit_together(const std::vector<output_target*>& targets);

}  // namespace o3avk
