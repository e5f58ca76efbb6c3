// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// The one way to name a station: the directory that holds its files, by the
// name the user reached it under (a symbolic link's own name, not its
// target's), as the exports, the Python module and the picture show it, and
// as a run's diagnostics name the directory an input was looked for in.
#include <optional>
#include <string>

namespace o3avk {

// The name of the directory `directory` (relative to the working directory
// as the shell knows it, $PWD, when that is the same directory), or
// "station" when it has none (the root).
std::string station_name_of_directory(const std::string& directory);

// The name of the directory that holds the file `file_path`.
std::string station_name_of_file(const std::string& file_path);

// The station an output file names: its directory's, or none for a stream
// (standard input, a pipe, a FIFO, a device: "-", /dev/fd/63), whose name
// says nothing of the station. The exports and Python then ask for one, the
// picture says it is unknown.
std::optional<std::string> station_of_output(const std::string& path);

}  // namespace o3avk
