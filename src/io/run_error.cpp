// SPDX-License-Identifier: BSD-3-Clause
#include "io/run_error.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>

namespace o3avk {

namespace {
std::string compose(const std::string& file, long line, const std::string& message) {
    std::string text = "file " + file;
    if (line > 0) text += ", line " + std::to_string(line);
    return text + ": " + message;
}
}  // namespace

// The base class is initialised before the members, so compose reads both strings before they are
// moved from.
run_error::run_error(std::string file, long line, std::string message, int system_error)
    : std::runtime_error(compose(file, line, message)),
      file_(std::move(file)),
      line_(line),
      message_(std::move(message)),
      system_error_(system_error) {}

std::string system_message(int error) { return std::strerror(error); }

// The exception's type can only be learnt by throwing it again; nothing escapes, since the last
// handler takes every other type.
bool is_resource_shortage(const std::exception_ptr& failure) {
    const auto shortage = [](int error) {
        return error == EMFILE || error == ENFILE || error == ENOMEM || error == EAGAIN;
    };
    // Rethrowing a null exception_ptr is undefined, so it is answered first.
    if (!failure) return false;
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        return true;
    } catch (const run_error& e) {
        return shortage(e.system_error());
    } catch (const std::system_error& e) {
        return shortage(e.code().value());
    } catch (...) {
    }
    // Reached only for failures of other types, which do not count as a shortage.
    return false;
}

}  // namespace o3avk
