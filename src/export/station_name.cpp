// SPDX-License-Identifier: BSD-3-Clause
#include "export/station_name.h"

#include <filesystem>

#include "files/file_paths.h"
#include "output/output_reader.h"

namespace o3avk {

namespace {

namespace fs = std::filesystem;

// `path` from the working directory as the user reached it.
fs::path as_reached(const fs::path& path) { return path.is_absolute() ? path : working_directory() / path; }

// Normalising works on the text alone, so a symbolic link keeps its own name. A trailing slash
// leaves an empty last component: "/data/ohp/" is cut to "/data/ohp" and gives "ohp". The root is
// its own parent, hence the loop's last condition.
std::string last_name(fs::path path) {
    path = path.lexically_normal();
    while (!path.empty() && path.filename().empty() && path != path.root_path()) path = path.parent_path();
    const std::string name = path.filename().string();
    return name.empty() || name == "." || name == ".." ? "station" : name;
}

}  // namespace

std::string station_name_of_directory(const std::string& directory) {
    return last_name(as_reached(directory.empty() ? "." : directory));
}

// The path is made absolute before its parent is taken, so a bare file name gets the working
// directory's name.
std::string station_name_of_file(const std::string& file_path) { return last_name(as_reached(file_path).parent_path()); }

std::optional<std::string> station_of_output(const std::string& path) {
    if (is_stream(path)) return std::nullopt;
    return station_name_of_file(path);
}

}  // namespace o3avk
