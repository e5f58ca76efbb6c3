// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// One netCDF file being written, through the netCDF C library. Every failed
// call is a run_error naming the path the user gave (not the temporary file)
// and the failure's cause: the system's where there is one (no space, file
// too large, too many open files, ...), else the library's.
#include <netcdf.h>

#include <cerrno>
#include <string>
#include <utility>

#include <o3avk/export_layout.h>

namespace o3avk::export_nc {

class netcdf_file {
public:
    // Creates `path`: netCDF-4 for cf, netCDF-3 (64-bit offsets) for HARP.
    netcdf_file(const std::string& path, std::string shown_path, product kind);
    // A file not closed is abandoned: nothing more of it is written. A
    // netCDF-4 file after a failed call is left as it is: HDF5 cannot close a
    // file whose writes failed, and netCDF then crashes in its report of the
    // objects left open. Its descriptor goes with the process (no exit
    // handler of HDF5's runs on it), its temporary name is removed.
    ~netcdf_file();
    netcdf_file(const netcdf_file&) = delete;
    netcdf_file& operator=(const netcdf_file&) = delete;

    // function(id, arguments...), a failure thrown with its cause.
    template <class... Parameters, class... Arguments>
    void call(int (*function)(int, Parameters...), Arguments&&... arguments) const {
        errno = 0;
        const int status = function(id_, std::forward<Arguments>(arguments)...);
        if (status != NC_NOERR) fail("cannot write the file", status, errno);
    }
    // Writes what is left and closes the file (as the destructor leaves it
    // when that fails).
    void close();

    void put(int var, const attribute& a) const;
    void number(int var, const char* name, double value) const;

private:
    [[noreturn]] void fail(const char* what, int status, int error) const;

    std::string shown_path_;
    product kind_;
    int id_ = 0;
    bool open_ = false;
    mutable bool failed_ = false;  // a call failed
};

}  // namespace o3avk::export_nc
