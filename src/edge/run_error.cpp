// SPDX-License-Identifier: BSD-3-Clause
#include "edge/run_error.h"

#include <cerrno>
#include <cstring>
#include <iterator>
#include <new>
#include <system_error>

#include "edge/diagnostic_number.h"

namespace o3avk {

namespace {
// The table is looked up by the kind's value.
constexpr bool rows_in_kind_order() {
    // row_of indexes failure_kinds with the kind's own value, so row i must hold kind i; a swapped
    // pair would give a failure another kind's exit status and Python class.
    for (std::size_t i = 0; i < std::size(failure_kinds); ++i) {
        if (static_cast<std::size_t>(failure_kinds[i].kind) != i) return false;
    }
    // internal has the value 5, so six rows are required; a kind added after it must be named here
    // instead.
    return std::size(failure_kinds) == static_cast<std::size_t>(failure_kind::internal) + 1;
}
static_assert(rows_in_kind_order());

std::string compose(const std::string& file, long line, const std::string& message) {
    std::string text = "file " + file;
    if (line > 0) text += ", line " + diagnostic_number(line);
    return text + ": " + message;
}
}  // namespace

// The base is built before the members, so compose reads file and message before they are moved
// from.
run_error::run_error(failure_kind kind, std::string file, long line, std::string message, int system_error)
    : std::runtime_error(compose(file, line, message)),
      kind_(is_shortage_error(system_error) ? failure_kind::resource : kind),
      file_(std::move(file)),
      line_(line),
      message_(std::move(message)),
      system_error_(system_error) {}

std::string system_message(int error) { return std::strerror(error); }

// The pointer can only be sorted by rethrowing it; a null one counts as no shortage, as does an
// exception of an unlisted type.
bool is_resource_shortage(const std::exception_ptr& failure) {
    if (!failure) return false;
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        return true;
    } catch (const run_error& e) {
        return e.kind() == failure_kind::resource;
    } catch (const std::system_error& e) {
        return is_shortage_error(e.code().value());
    } catch (...) {
    }
    return false;
}

}  // namespace o3avk
