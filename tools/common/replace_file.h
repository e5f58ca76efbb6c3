// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// Files the tools write, by the program's rules for its output (output_target):
// a regular file is written under a temporary name beside its target and
// renamed when complete, so that a failure neither leaves half a file nor
// loses the one it would have replaced; a symbolic link is followed and its
// target replaced; a device is written directly, a FIFO only when a process
// reads it; a write-protected file is not replaced. Errors are run_errors
// naming the path the user gave, with the real cause.
#include <functional>
#include <string>
#include <string_view>

namespace o3avk {

// Throws when `path` cannot be created: its directory is missing, is not a
// directory or refuses new files, or `path` is a directory.
void check_target_path(const std::string& path);

// Calls `write` with the path of a regular file to write, then puts it in
// place at `path`. `write` reports its own failures by throwing. For a
// device or a FIFO at `path` the file is a scratch file whose bytes are then
// copied there.
void write_then_rename(const std::string& path, const std::function<void(const std::string& file)>& write);

// `text` into the file `path`, or to standard output when `path` is "-".
void write_text(const std::string& path, std::string_view text);

}  // namespace o3avk
