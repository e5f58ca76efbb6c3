// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// The names of the temporary files that outputs are written under before they
// take their names, and which of them a run may remove.
//
// A temporary file is TARGET.tmp.BOOT.NAMESPACE.PID.XXXXXXXX: the kernel's
// boot id (32 hex digits, new on every machine at every boot), the inode of
// the writer's PID namespace, the writer's process id in that namespace and 8
// random characters. The first three name one process that no other process,
// on this machine or on another sharing the directory, can be at the same
// time. So a run can prove that the writer of such a file is gone (same boot,
// same namespace, no process of that id), and only then, and only for a file
// last changed before the run started, does it remove the file: what a writer
// killed outright (SIGKILL, a signal no handler takes) left behind. Where
// the boot id or the namespace cannot be known (no /proc), the name says
// "unknown" and no run ever removes it.
//
// A name too long for the whole to fit the file system's limit for a name
// (NAME_MAX, 255 bytes on most) stands as its beginning, "~" and 16 hex
// digits of a hash of the whole name in TARGET's place: every name the file
// system accepts gets a temporary name it accepts too.
//
// Earlier versions wrote TARGET.tmp-HOST-PID-XXXXXXXX, which cannot tell two
// PID namespaces apart: such a file is removed only when it has this host's
// exact name, no process of its id exists here and it was last changed more
// than a day before the run (no live writer leaves its file that long).
#include <optional>
#include <string>
#include <string_view>

#include "edge/process_guard.h"

namespace o3avk {

struct writer_identity {
    std::string boot;           // 32 lowercase hex digits; empty when unknown
    std::string pid_namespace;  // the namespace's inode, in decimal; empty when unknown
    long pid = 0;
    std::string host;           // as earlier versions put it into names
};

// This process's identity (read once).
const writer_identity& this_writer();

// The longest name (bytes, without directory) the file system of `directory`
// accepts.
std::size_t longest_name_in(const std::string& directory);

// What stands for `target_name` (a name without directory) in its temporary
// names: the name itself, or a shortened one when a temporary name of the
// whole would exceed `longest_name` bytes.
std::string temporary_stem(std::string_view target_name, std::size_t longest_name);

// Throws run_error naming `shown_name` when the last part of `target` is
// longer than its file system accepts for a name.
void check_name_length(const std::string& target, const std::string& shown_name);

// A fresh name TARGET.tmp.BOOT.NAMESPACE.PID.XXXXXXXX (TARGET.tmp.unknown.PID.XXXXXXXX
// when the identity is not known), new random characters each time; TARGET
// stands as its temporary_stem for `longest_name` (by default its directory's).
std::string new_temporary_name(const std::string& target, const writer_identity& writer = this_writer());
std::string new_temporary_name(const std::string& target, const writer_identity& writer, std::size_t longest_name);

// The writer a directory entry names when it is a temporary file of
// `target_name` (a name without directory, or its temporary_stem), in the
// current form or in the earlier form with exactly the host name `host`.
struct temporary_owner {
    bool earlier_form = false;
    std::string boot, pid_namespace;  // the current form's
    long pid = 0;
};
std::optional<temporary_owner> temporary_owner_of(std::string_view entry, std::string_view target_name,
                                                  std::string_view host);

// Whether `self` may remove a temporary file of `owner` that was last changed
// `seconds_before_run` before the run started (negative: since): its writer
// is provably gone, by `process_exists` for a process id in self's namespace.
bool provably_abandoned(const temporary_owner& owner, const writer_identity& self, double seconds_before_run,
                        bool (*process_exists)(long pid));

// A temporary file of `target` just created under a fresh name, open on fd
// with `open_flags` (O_WRONLY or O_RDWR) and `mode`, and registered for
// removal by a stop signal; the abandoned ones of `target` are removed first.
// Throws run_error naming `shown_name`, its message beginning with
// `failure_text` ("cannot create the output file").
struct temporary_file {
    int fd = -1;
    std::string path;
    removed_on_stop registration;
};
temporary_file create_temporary_file(const std::string& target, const std::string& shown_name, int open_flags,
                                     unsigned mode, const std::string& failure_text);

// Removes the provably abandoned temporary files of `target` beside it (of
// its temporary_stem, and of the whole name as earlier versions wrote it).
void remove_abandoned_temporaries(const std::string& target);

}  // namespace o3avk
