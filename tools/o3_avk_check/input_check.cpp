// SPDX-License-Identifier: BSD-3-Clause
#include "input_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "parameter_check.h"
#include "station_check.h"
#include <o3avk/albedo_maps.h>
#include <o3avk/band_tables.h>
#include <o3avk/calendar.h>
#include <o3avk/errors.h>
#include <o3avk/inputs.h>

namespace o3avk::check {

namespace {

// Checks the input files of one directory and returns their findings as one sorted list.
// check_inputs starts with the parameter file, because its values name the measurement file and,
// with station_only, choose the pair of band tables; the tables and albedo maps follow. Each step
// adds to the same directory_check, which holds the findings and the order of the file names that
// sorted goes by. The station's kernels come last, and only when no error was found before.
bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0 || errno != ENOENT; }

using file_check = std::vector<finding> (*)(const std::string& name, text_input& input);

// The findings of `check` on the file at `path`, named `name`; a file that
// cannot be opened is one finding.
std::vector<finding> check_file(const std::string& name, const std::string& path, file_check check) {
    // A run_error thrown inside the check is caught here too. The check's own findings are then
    // lost, since they come back only on return, and the one finding at the error's line stands
    // for the file.
    try {
        text_input input(path);
        return check(name, input);
    } catch (const run_error& e) {
        return {{name, e.line(), level::error, e.message()}};
    }
}

// Findings of one file together, in the order a run reads the files; within a
// file, the whole-file findings first, then by line.
void sort_by_file_and_line(std::vector<finding>& findings, const std::vector<std::string>& order) {
    // A name absent from `order` ranks after all the others, and one listed twice ranks by its
    // first place.
    const auto rank = [&](const finding& f) { return std::find(order.begin(), order.end(), f.file) - order.begin(); };
    // The sort must be stable: findings on the same line of a file keep the order in which they
    // were added.
    std::stable_sort(findings.begin(), findings.end(), [&](const finding& a, const finding& b) {
        const auto ra = rank(a), rb = rank(b);
        return ra != rb ? ra < rb : a.line < b.line;
    });
}

// The findings for the files of one directory, in the order the files are
// checked. Names are relative to the directory, as a run in it opens them,
// and shown as a user would open them from here.
class directory_check {
public:
    // "data" and "data/" both give the prefix "data/", and "." gives none. The directory must not
    // be empty, as back() needs a character; check_inputs ensures this, since stat fails on an
    // empty path.
    explicit directory_check(const std::string& directory)
        : here_(directory == "."), prefix_(here_ ? "" : directory.back() == '/' ? directory : directory + "/") {}

    const std::string& prefix() const { return prefix_; }
    // Differs from shown only for a relative name in ".", which is opened as "./name" but shown as
    // "name".
    std::string path(const std::string& name) const {
        if (!name.empty() && name.front() == '/') return name;
        return here_ ? "./" + name : prefix_ + name;
    }
    std::string shown(const std::string& name) const {
        return !name.empty() && name.front() == '/' ? name : prefix_ + name;
    }
    bool exists_here(const std::string& name) const { return !input_file_missing(path(name)); }

    // `what` is "the file" or what names it; the message says where it was
    // looked for, as a run's does.
    void missing(const std::string& name, const std::string& what, const std::string& consequence) {
        order_.push_back(shown(name));
        all_.push_back({shown(name), 0, level::error, what + " " + why_file_is_missing(path(name)) + ": " + consequence});
    }
    void check(const std::string& name, file_check how) {
        order_.push_back(shown(name));
        append(all_, check_file(shown(name), path(name), how));
    }
    // The series, opened twice: once for its records, once for its lines.
    void check_series_file(const std::string& name) {
        order_.push_back(shown(name));
        try {
            text_input records(path(name));
            text_input lines(path(name));
            append(all_, check_series(shown(name), records, lines));
        } catch (const run_error& e) {
            all_.push_back({shown(name), e.line(), level::error, e.message()});
        }
    }
    // Adding a finding does not record its file's place in order_. Unless expect_file or a check
    // has listed the name, the finding sorts after those of the listed files.
    void add(finding f) { all_.push_back(std::move(f)); }
    void add(std::vector<finding> findings) { append(all_, std::move(findings)); }
    void expect_file(const std::string& name) { order_.push_back(shown(name)); }
    // Warnings and notes do not count, so they do not hold back the station's kernels.
    bool no_error() const {
        return std::none_of(all_.begin(), all_.end(), [](const finding& f) { return f.severity == level::error; });
    }
    // Moves the findings out, so it must be the last call on the object.
    std::vector<finding> sorted() {
        sort_by_file_and_line(all_, order_);
        return std::move(all_);
    }

private:
    bool here_;
    std::string prefix_;
    std::vector<finding> all_;
    std::vector<std::string> order_;  // of the files, as shown
};

std::optional<run_parameters> check_parameter_file(directory_check& d) {
    // Listed before anything can fail, so the parameter file ranks first however its findings
    // arrive. If missing lists it again, the first place still counts.
    d.expect_file(parameter_file_name);
    if (!d.exists_here(parameter_file_name)) {
        d.missing(parameter_file_name, "the file", "a run there stops at once");
        return std::nullopt;
    }
    try {
        parameter_check p = check_parameters(d.path(parameter_file_name), d.shown(parameter_file_name));
        d.add(std::move(p.findings));
        return p.parameters;
    } catch (const run_error& e) {
        d.add({d.shown(parameter_file_name), e.line(), level::error, e.message()});
        return std::nullopt;
    }
}

void check_series_file(directory_check& d, const run_parameters& parameters) {
    const std::string series = trimmed_series_file_name(parameters);
    if (series.empty()) {
        d.add({d.shown(parameter_file_name), series_file_line, level::error,
               "line " + diagnostic_number(series_file_line) + " names no measurement file"});
    } else if (d.exists_here(series)) {
        d.check_series_file(series);
    } else {
        d.missing(series,
                  "the measurement file, named on line " + diagnostic_number(series_file_line) + " of " +
                      parameter_file_name + ",",
                  "a run fails where it would write its output, leaving any earlier one; correct line " +
                      diagnostic_number(series_file_line) + " (columns 1-" + diagnostic_number(series_file_name_width) +
                      ") or put the file there");
    }
}

// The band tables checked: every one, or with station_only the station's pair.
std::vector<int> checked_bands(const check_options& options, const std::optional<run_parameters>& p) {
    std::vector<int> bands;
    // Without parameters there is no latitude to choose by, so even station_only falls back to
    // every table. An index of 3 gives tables 3 and 4; an index of 0 or less leaves the list
    // empty, and no table is checked.
    if (options.station_only && p) {
        const int j = find_band_index(clamp_latitude(p->station_latitude));
        if (j > 0) bands = {j, j + 1};
    } else {
        for (int b = 1; b <= band_count; ++b) bands.push_back(b);
    }
    return bands;
}

void check_band_tables(directory_check& d, const check_options& options, const std::optional<run_parameters>& p) {
    for (int b : checked_bands(options, p)) {
        const std::string name = band_table_file_name(b);
        if (d.exists_here(name)) {
            // The file_check parameter type selects the overload that takes a text_input.
            d.check(name, check_band_table);
        } else {
            d.missing(name, "the file", "a run at a latitude that needs it stops there");
        }
    }
}

void check_albedo_maps(directory_check& d) {
    // All the months are checked, with station_only as well.
    for (int m = 1; m <= month_count; ++m) {
        const std::string name = albedo_file_name(m);
        if (d.exists_here(name)) {
            d.check(name, check_albedo_map);
        } else {
            d.missing(name, "the file", "every run reads it, and stops there");
        }
    }
}

}  // namespace

bool is_directory(const std::string& path) {
    struct stat status {};
    // stat follows symbolic links, so a link to a directory passes.
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::vector<finding> check_inputs(const check_options& options) {
    // Must come before directory_check is built, which takes for granted that the path is not
    // empty.
    if (!is_directory(options.directory)) {
        const char* why = exists(options.directory) ? "is not a directory" : "the directory does not exist";
        return {{options.directory, 0, level::error, why}};
    }
    directory_check d(options.directory);
    // An empty result skips the measurement file, whose name is then unknown, but the band tables
    // and albedo maps are still checked.
    const std::optional<run_parameters> parameters = check_parameter_file(d);
    if (parameters) check_series_file(d, *parameters);
    check_band_tables(d, options, parameters);
    check_albedo_maps(d);
    // This has to follow all the file checks, because no_error sees only the findings added so
    // far. What it adds is still sorted in with the findings of the files it names.
    if (options.station_only && parameters && d.no_error()) {
        d.add(check_station_kernels(*parameters, d.prefix(), d.shown(parameter_file_name), options.gaps));
    }
    return d.sorted();
}

}  // namespace o3avk::check
