// SPDX-License-Identifier: BSD-3-Clause
#include "albedo_map_check.h"

#include <cmath>

#include "checked_lines.h"
#include <o3avk/albedo_maps.h>

namespace o3avk::check {

namespace {

const std::string group_count_text = diagnostic_number(albedo_map_longitude_count);
const std::string group_size_text = diagnostic_number(albedo_map_latitude_count);

struct map_tallies {
    tally split_groups, lost_numbers, out_of_range;
};

enum class group_end {
    complete,    // all its numbers read (or a slash cut it short, as a run allows)
    no_group,    // the file ends before the group: the map holds fewer groups
    run_stops,   // the file ends inside it, or a value cannot be read
};

// The error of a file that ends after `lines_read` lines, `taken` numbers
// into group `group` (from 0).
group_end report_map_end(report& r, long lines_read, int group, int taken) {
    if (lines_read == 0) {
        r.add(0, level::error,
              "the file is empty, without any of its " + group_count_text + " groups (a run would end here)");
        return group_end::no_group;
    }
    if (taken == 0) {
        r.add(end_of_file_line(lines_read), level::error,
              "the file ends after line " + diagnostic_number(lines_read) + ", holding " + diagnostic_number(group) +
                  " of " + group_count_text + " groups (a run would end here)");
        return group_end::no_group;
    }
    r.add(end_of_file_line(lines_read), level::error,
          "the file ends after line " + diagnostic_number(lines_read) + ", in group " + diagnostic_number(group + 1) +
              " of " + group_count_text + " after " + diagnostic_number(taken) + " of its " + group_size_text +
              " numbers (a run would end here)");
    return group_end::run_stops;
}

// Takes the values of one line, read `taken` numbers into group `group`
// (from 0), into the group; the numbers it holds after that.
int take_group_values(const line_values& v, long line, int group, int taken, report& r, map_tallies& t) {
    for (double value : v.values) {
        if (!std::isnan(value) && !range_of(plausibility::map_albedo).holds(value)) t.out_of_range.add(line);
    }
    if (v.nulls) {
        r.add(line, level::warning,
              "group " + diagnostic_number(group + 1) +
                  " has an empty value: that cell keeps the previous month's albedo");
    }
    taken += static_cast<int>(v.values.size());
    if (v.slash && taken < albedo_map_latitude_count) {
        r.add(line, level::error,
              "a slash cuts group " + diagnostic_number(group + 1) + " short after " + diagnostic_number(taken) +
                  " of " + group_size_text +
                  " numbers: the remaining cells keep the previous month's albedo (0 in January)");
        taken = albedo_map_latitude_count;
    }
    if (v.count > static_cast<long long>(v.values.size())) t.lost_numbers.add(line);
    return taken;
}

// One group of albedo_map_latitude_count numbers, read as a run reads it,
// with what is odd about it.
group_end check_map_group(checked_lines& lines, int group, report& r, map_tallies& t) {
    const long first_line = lines.count() + 1;
    line_values v;
    int taken = 0;
    while (taken < albedo_map_latitude_count) {
        const read_status status = lines.scan_values(v, static_cast<std::size_t>(albedo_map_latitude_count - taken));
        const long line = lines.count();
        if (status == read_status::end_of_file) return report_map_end(r, line, group, taken);
        if (status == read_status::read_error) {
            r.add(line, level::error, lines.error_message() + " (a run would end here)");
            return group_end::run_stops;
        }
        if (!v.bad_token.empty()) {
            r.add(line, level::error, "'" + v.bad_token + "' is not a number (a run would end here)");
            return group_end::run_stops;
        }
        taken = take_group_values(v, line, group, taken, r, t);
    }
    if (lines.count() > first_line) t.split_groups.add(first_line);
    return group_end::complete;
}

// The counted findings of the groups.
void report_group_tallies(report& r, const map_tallies& t) {
    r.add_tally(t.lost_numbers, level::warning, {"line holds", "lines hold"},
                " numbers after the group's " + group_size_text + "th, which are ignored (a group cut short "
                "on an earlier line shifts the rest of the map)");
    r.add_tally(t.split_groups, level::note, {"group runs", "groups run"}, " over several lines (fine for the reader)");
    r.add_tally(t.out_of_range, level::warning, outside_what(plausibility::map_albedo),
                outside_bounds(plausibility::map_albedo));
}

}  // namespace

std::vector<finding> check_albedo_map(const std::string& name, text_input& input) {
    report r{name, {}};
    checked_lines lines(input);
    map_tallies t;
    for (int group = 0; group < albedo_map_longitude_count; ++group) {
        const group_end end = check_map_group(lines, group, r, t);
        if (end == group_end::run_stops) return r.findings;
        if (end == group_end::no_group) break;
    }
    report_group_tallies(r, t);
    const long trailing = lines.non_blank_after(lines.count());
    lines.report_cut(r);
    if (trailing > 0) {
        r.add(0, level::note,
              never_read_text(trailing, "after group " + group_count_text));
    }
    return r.findings;
}

std::vector<finding> check_albedo_map(const std::string& name, const std::string& text) {
    text_input input = text_input::from_text(name, text);
    return check_albedo_map(name, input);
}

}  // namespace o3avk::check
