// SPDX-License-Identifier: BSD-3-Clause
#include "driver/station_network.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "cli/command_line.h"
#include "threads/task_runner.h"
#include "edge/diagnostics.h"
#include "edge/process_guard.h"
#include "edge/run_error.h"

namespace o3avk {

namespace {

struct station_result {
    std::string console;  // its console lines, held until the stations before it are shown
    int status = 0;
    bool done = false;
};

// The path prefix of a directory operand: "DIR/", or "/" for the root.
std::string directory_prefix(const std::string& directory) {
    return directory.back() == '/' ? directory : directory + "/";
}

// The stations' console lines go out in operand order, as each one and every
// one before it has ended.
class console_in_order {
public:
    console_in_order(std::span<const std::string> directories, std::vector<station_result>& results)
        : directories_(directories), results_(results) {}

    void ended(std::size_t station, int status) {
        const std::lock_guard lock(mutex_);
        results_[station].status = status;
        results_[station].done = true;
        while (next_ < results_.size() && results_[next_].done) show(next_++);
    }

private:
    void show(std::size_t station) {
        station_result& result = results_[station];
        if (result.console.empty()) return;
        int error = 0;
        if (failure_ == 0 && !write_standard_output(result.console, error)) failure_ = error;
        if (failure_ != 0) {
            const diagnostics_labelled label(directories_[station]);
            report(diagnostic_severity::error, "standard output: cannot write the progress lines: " +
                                                   system_message(failure_) + "; " + directory_prefix(directories_[station]) +
                                                   "o3_avk_output.dat is as the run left it");
            result.status = std::max(result.status, row_of(failure_kind::output).exit_status);
        }
        std::string().swap(result.console);
    }

    std::span<const std::string> directories_;
    std::vector<station_result>& results_;
    std::mutex mutex_;
    std::size_t next_ = 0;
    int failure_ = 0;  // errno of the first failed write to standard output
};

// "2 of 20 stations failed: b, d".
std::string failures_line(std::span<const std::string> directories, const std::vector<station_result>& results) {
    std::string names;
    std::size_t failed = 0;
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (results[i].status == 0) continue;
        names += (failed++ == 0 ? "" : ", ") + directories[i];
    }
    if (failed == 0) return {};
    return diagnostic_number(failed) + " of " + diagnostic_number(directories.size()) +
           (directories.size() == 1 ? " station" : " stations") + " failed: " + names;
}

}  // namespace

bool names_no_directory(const std::string& operand) { return operand.empty(); }

int run_stations(std::span<const std::string> directories, run_mode mode, int threads, gap_mode gaps, bool quiet) {
    // A station's output in place must not make the command unstoppable
    // while others still write theirs.
    std::vector<station_result> results(directories.size());
    {
        const stop_signals_kept stoppable;
        const int at_once = std::min({static_cast<int>(directories.size()), std::max(threads, 1), most_stations_at_once});
        const int threads_each = std::max(1, threads / at_once);
        console_in_order console(directories, results);
        run_tasks(directories.size(), at_once, [&](std::size_t station) {
            run_place place{directory_prefix(directories[station]), {quiet, quiet ? nullptr : &results[station].console}};
            int status = 0;
            {
                const diagnostics_labelled label(directories[station]);
                status = run_station(place, mode, threads_each, gaps);
            }
            console.ended(station, status);
        });
    }
    ignore_stop_signals();
    int worst = 0;
    for (const station_result& result : results) worst = std::max(worst, result.status);
    if (const std::string line = failures_line(directories, results); !line.empty()) {
        report(diagnostic_severity::error, line);
    }
    return worst;
}

}  // namespace o3avk
