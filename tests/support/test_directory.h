#pragma once
// A fresh temporary working directory per test, files written into it, and
// the real executables run there.
#include <filesystem>
#include <string>
#include <vector>

namespace o3avk::testing {

class test_directory {
public:
    test_directory();
    ~test_directory();
    test_directory(const test_directory&) = delete;
    test_directory& operator=(const test_directory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path file(const std::string& name) const { return path_ / name; }
    void write(const std::string& name, const std::string& content) const;
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;

private:
    std::filesystem::path path_;
};

struct run_result {
    int status = -1;  // exit status, or 128 + signal number
    std::string out;
    std::string err;
};

// Runs `program` with `arguments` in `directory`, standard input empty. A
// file-size limit in bytes applies when `file_size_limit` is positive.
run_result run_program(const std::string& program, const std::vector<std::string>& arguments,
                       const std::filesystem::path& directory, long long file_size_limit = 0);

// The o3_avk executable, no arguments.
run_result run_o3_avk(const test_directory& directory, long long file_size_limit = 0);

std::string read_file(const std::filesystem::path& path);

}  // namespace o3avk::testing
