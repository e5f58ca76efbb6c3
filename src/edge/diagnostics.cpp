// SPDX-License-Identifier: BSD-3-Clause
#include "edge/diagnostics.h"

#include <cstdio>
#include <new>
#include <system_error>

#include "edge/process_state.h"
#include "edge/run_error.h"

namespace o3avk {

namespace {

constexpr const char* prefix_of(diagnostic_severity severity) {
    switch (severity) {
        case diagnostic_severity::error:
            return ": error: ";
        case diagnostic_severity::note:
            return ": note: ";
        case diagnostic_severity::usage:
            return ": ";
    }
    // Reached only by a value that is none of the enumerators; its line then looks like a usage
    // line.
    return ": ";
}

int report_as(failure_kind kind, std::string_view text) {
    report(diagnostic_severity::error, text);
    return row_of(kind).exit_status;
}

}  // namespace

namespace {
// One per thread, so that stations running at once label their own lines; a thread started under a
// label begins with the empty one. It does not own the text it points to.
thread_local const char* line_label = "";  // "DIR: ", or empty
}  // namespace

// Labels nest: the outer one is saved here and put back by the destructor, so they must end in
// reverse order, on the thread that made them. The pointer stays good because the object cannot be
// copied.
diagnostics_labelled::diagnostics_labelled(const std::string& label) : label_(label + ": "), previous_(line_label) {
    line_label = label_.c_str();
}

diagnostics_labelled::~diagnostics_labelled() { line_label = previous_; }

void report(diagnostic_severity severity, std::string_view text) {
    // The precision bounds the text, since a string_view need not end in a null character.
    std::fprintf(stderr, "%s%s%s%.*s\n", line_label, guarded_program(), prefix_of(severity),
                 static_cast<int>(text.size()), text.data());
}

int report_failure(const std::exception_ptr& failure) {
    std::fflush(stdout);
    // Handlers are tried from the top, so std::exception must stay below bad_alloc and
    // system_error, which derive from it. `failure` must not be null, as rethrowing a null pointer
    // is undefined.
    try {
        std::rethrow_exception(failure);
    } catch (const run_error& error) {
        return report_as(error.kind(), error.what());
    } catch (const std::bad_alloc&) {
        // The steps name themselves (naming_memory_shortage); this is a
        // shortage so deep that not even that message could be made.
        return report_as(failure_kind::resource, "out of memory, before the failing step could be named");
    } catch (const std::system_error& error) {
        // A thread or lock the system refused.
        const auto kind = is_shortage_error(error.code().value()) ? failure_kind::resource : failure_kind::internal;
        return report_as(kind, error.what());
    } catch (const std::exception& error) {
        return report_as(failure_kind::internal, error.what());
    } catch (...) {
        return report_as(failure_kind::internal, "a failure of unknown type");
    }
}

}  // namespace o3avk
