// SPDX-License-Identifier: BSD-3-Clause
#include "netcdf_file.h"

#include <H5public.h>

#include <string_view>
#include <variant>
#include <vector>

#include <o3avk/errors.h>

namespace o3avk::export_nc {

namespace {


// The netCDF-3 library reads each piece of its buffer's size before it
// writes it (here the zeros of a file not written yet). 128 KiB pieces
// instead of the file system's 4 KiB blocks take the HARP product of 500 000
// records from 1.1 s to 0.43 s; the file's bytes do not depend on it.
constexpr std::size_t netcdf3_buffer_bytes = std::size_t{128} << 10;

// HDF5 closes the files still open from an exit handler. A file whose
// writes failed (disk full, file size limit) it can close no more, and the
// handler then crashes on what is left of it. A file here is closed once
// written, or left as it is after a failure (~netcdf_file): the handler is
// not needed. Takes effect before the library's first use only.
void keep_hdf5_exit_handler_away() {
    static const bool kept = [] {
        H5dont_atexit();
        return true;
    }();
    (void)kept;
}

// The system's cause of a failed netCDF call, 0 for none. The library
// reports a write that found the disk full or the file at its size limit as
// an HDF5 error, and a file it could not create for want of a descriptor as
// "Permission denied": the errno of its last failed system call names the
// cause. netCDF-3 returns errno values as they are.
int system_cause(int status, int error) {
    switch (error) {
        case ENOSPC: case EDQUOT: case EFBIG: case EMFILE: case ENFILE: case ENOMEM: case EIO:
        case EACCES: case EPERM: case EROFS:
            return error;
        default: return status > 0 ? status : 0;
    }
}

std::string netcdf_message(int status) {
    std::string text = nc_strerror(status);
    constexpr std::string_view library = "NetCDF: ";
    if (text.starts_with(library)) text.erase(0, library.size());
    return "netCDF: " + text;
}

}  // namespace

netcdf_file::netcdf_file(const std::string& path, std::string shown_path, product kind)
    : shown_path_(std::move(shown_path)), kind_(kind) {
    keep_hdf5_exit_handler_away();
    // Debian's HARP reads netCDF-3 only.
    errno = 0;
    std::size_t buffer = netcdf3_buffer_bytes;
    const int status = nc__create(path.c_str(), (kind == product::cf ? NC_NETCDF4 : NC_64BIT_OFFSET) | NC_CLOBBER, 0,
                                  &buffer, &id_);
    if (status != NC_NOERR) fail("cannot create the file", status, errno);
    open_ = true;
    if (kind == product::harp) call(nc_set_fill, NC_NOFILL, nullptr);
}

netcdf_file::~netcdf_file() {
    if (open_ && !(failed_ && kind_ == product::cf)) nc_abort(id_);
}

void netcdf_file::close() {
    open_ = false;  // netCDF-3 lets a file go also when it fails to close it
    errno = 0;
    const int status = nc_close(id_);
    if (status != NC_NOERR) fail("cannot write the file", status, errno);
}

void netcdf_file::put(int var, const attribute& a) const {
    if (const auto* value = std::get_if<std::string>(&a.value)) {
        call(nc_put_att_text, var, a.name.c_str(), value->size(), value->c_str());
        return;
    }
    if (const auto* value = std::get_if<double>(&a.value)) {
        number(var, a.name.c_str(), *value);
        return;
    }
    const auto& bytes = std::get<std::vector<std::int8_t>>(a.value);
    call(nc_put_att_schar, var, a.name.c_str(), NC_BYTE, bytes.size(), reinterpret_cast<const signed char*>(bytes.data()));
}

void netcdf_file::number(int var, const char* name, double value) const {
    call(nc_put_att_double, var, name, NC_DOUBLE, 1, &value);
}

void netcdf_file::fail(const char* what, int status, int error) const {
    failed_ = true;
    const int cause = system_cause(status, error);
    throw run_error(failure_kind::output, shown_path_, 0,
                    std::string(what) + ": " + (cause != 0 ? system_message(cause) : netcdf_message(status)), cause);
}

}  // namespace o3avk::export_nc
