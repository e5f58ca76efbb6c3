#pragma once
// Files the tools write: under a temporary name beside the target, renamed
// when complete, so that a failure neither leaves half a file nor loses the
// one it would have replaced. Errors are run_errors naming the path the user
// gave, with the real cause.
#include <functional>
#include <string>
#include <string_view>

namespace o3avk::tool {

// Throws when `path` cannot be created: its directory is missing, is not a
// directory or refuses new files, or `path` is a directory.
void check_target_path(const std::string& path);

// Calls `write` with a temporary path beside `path`, then renames it to
// `path`. `write` reports its own failures by throwing.
void write_then_rename(const std::string& path, const std::function<void(const std::string& temporary)>& write);

// `text` into the file `path`, or to standard output when `path` is "-".
void write_text(const std::string& path, std::string_view text);

}  // namespace o3avk::tool
