// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// Paths as every file of a run is placed and named by: the directory part of
// a name, and the working directory as the user reached it.
#include <string>

namespace o3avk {

// The directory part of a path: "." for a bare name, "/" for a file at the root.
std::string directory_of(const std::string& path);

// The working directory as the user reached it: $PWD when that is the same
// directory (a shell keeps there the links that getcwd() resolves), else the
// resolved path; empty when neither is known.
std::string working_directory();

}  // namespace o3avk
