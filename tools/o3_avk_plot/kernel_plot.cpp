// SPDX-License-Identifier: BSD-3-Clause
#include "kernel_plot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <o3avk/calendar.h>
#include <o3avk/errors.h>
#include <o3avk/kernel_values.h>
#include <o3avk/output_reader.h>
#include <o3avk/provenance.h>
#include <o3avk/station_name.h>

namespace o3avk::plot {

namespace {

constexpr int max_profiles = 12;
constexpr int max_bins = 720;     // picture columns of the series panel
constexpr int colour_steps = 64;  // colour levels of the series panel
constexpr int months_for_monthly_means = 3;
// Tukey's far-out fences: values beyond 3 interquartile ranges from the
// quartiles (leaked fill values, say) fall outside the range shown.
constexpr double fence_factor = 3.0;
constexpr long sampled_records = 5000;  // whose values set the range shown
constexpr double width = 1200, height = 1100;  // SVG pixels
// Profile panel and series panel plot areas, in SVG pixels.
constexpr double p1_left = 110, p1_right = 840, p1_top = 100, p1_bottom = 480;
constexpr double p2_left = 110, p2_right = 1000, p2_top = 610, p2_bottom = 940;
constexpr double bar_left = 1030, bar_right = 1055;
// Below the series panel: the ticks of records without a kernel, then the dates.
constexpr double rug_top = p2_bottom + 3, rug_bottom = p2_bottom + 13;
// Records there but no value at the level: neither a kernel value nor the
// blank of a time without records.
constexpr const char* no_value_colour = "#c4c4c4";
constexpr const char* rug_colour = "#8c8c8c";
constexpr double max_altitude = 60.0;  // km
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// Twelve colours told apart at a glance, winter blues to summer reds; the
// second half of the year is also drawn dashed.
constexpr const char* month_colours[] = {"#08306b", "#2171b5", "#17becf", "#2ca02c", "#9acd32", "#e6ab02",
                                         "#ff7f0e", "#d62728", "#8c564b", "#e377c2", "#9467bd", "#555555"};
constexpr int first_dashed_month = 6;

// ---- What the file holds -------------------------------------------------

struct profile {
    std::string label;
    int month = 0;  // 0 = January, for the colour
    std::array<double, level_count> values{};
    long records = 1, with_kernel = 1;  // a monthly mean's records, and those with any level present
};

// The series binned along time: [bin][level] sums and counts.
struct series_bins {
    double first_time = 0, last_time = 0;  // years, fractional
    int bins = 0;
    std::vector<double> sum;
    std::vector<int> count;
    std::vector<int> records;      // [bin]: dated records, with a kernel or not
    std::vector<int> no_kernel;    // [bin]: those without any level
    long undated = 0;              // records without a readable date, left out
    long without_kernel = 0;       // records with every level missing
    long with_some_missing = 0;    // records with some levels missing, not all
};

struct plot_data {
    output_header header;
    long records = 0;
    std::vector<double> sample;  // kernel values of records spread over the series
    bool monthly = false;
    std::vector<profile> profiles;  // monthly means, or records spread over the series
    series_bins series;
};

// Where month m (0 = January) of `year` starts, in years from its start.
double month_offset(int year, int m) {
    return (month_start_days[m] - 1.0 + (m >= 2 && is_leap_year(year))) / (is_leap_year(year) ? 366.0 : 365.0);
}

// The record's time as a fractional year (day 1.0 = 1 January 00:00), or NaN.
double record_year(const output_record& r) {
    if (!r.year || !std::isfinite(r.day_number)) return nan;
    return *r.year + (r.day_number - 1.0) / (is_leap_year(*r.year) ? 366.0 : 365.0);
}

// The picture's one convention of months, for its monthly means and its time
// axis: the calendar month (0 = January) of day number `day` (1.0 = 1 January
// 00:00) of a year. From 29 February on, a leap year's day numbers are one
// on from those of month_start_days.
int calendar_month(bool leap_year, double day) {
    constexpr int february = 1;
    const double leap_day = month_start_days[february + 1];
    if (!leap_year || day < leap_day) return month_of_day(day);
    return day < leap_day + 1.0 ? february : month_of_day(day - 1.0);
}

// The calendar month holding `time` (fractional year); a month's start
// computed by month_start() falls in that month, not a rounding before it.
int month_of_time(double time) {
    const int year = static_cast<int>(std::floor(time));
    return calendar_month(is_leap_year(year), (time - year) * (is_leap_year(year) ? 366.0 : 365.0) + 1.0 + 1e-6);
}

// The calendar month of a record: of its day number in its year, in a year
// without 29 February where the year is asterisks, and January where the day
// number is.
int record_month(const output_record& r) {
    return calendar_month(r.year && is_leap_year(*r.year), std::isfinite(r.day_number) ? r.day_number : 1.0);
}

// The start of the month holding `time` (fractional year), or of the month
// `later` months after it.
double month_start(double time, int later) {
    const int year = static_cast<int>(std::floor(time));
    const int month = month_of_time(time) + later;
    const int in_year = year + month / month_count;
    return in_year + month_offset(in_year, month % month_count);
}

// Whole months from `first` to `last`, both month starts; stops counting at `enough`.
int months_between(double first, double last, int enough) {
    int months = 0;
    for (double t = first; t < last - 1e-9 && months < enough && month_start(t, 1) > t; t = month_start(t, 1)) ++months;
    return months;
}

std::string fmt(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// First pass: the count and the time span of the records.
void scan_times(const std::string& path, plot_data& data) {
    output_reader reader(path);
    output_record record;
    double first = HUGE_VAL, last = -HUGE_VAL;
    while (reader.next_dates(record)) {
        ++data.records;
        const double t = record_year(record);
        if (!std::isfinite(t)) continue;
        first = std::min(first, t);
        last = std::max(last, t);
    }
    if (first > last) first = last = 0;
    // The axis runs over whole months, from the first record's month to the last's.
    data.series.first_time = month_start(first, 0);
    data.series.last_time = month_start(last, 1);
}

int levels_present(const std::array<double, level_count>& kernel) {
    return static_cast<int>(std::count_if(kernel.begin(), kernel.end(), [](double v) { return std::isfinite(v); }));
}

// A record's kernel into its time bin of the series panel.
void add_to_series_bins(series_bins& s, const output_record& record, int present) {
    const kernel_status status = status_of_kernel(static_cast<std::size_t>(level_count - present), level_count);
    s.without_kernel += status == kernel_status::no_kernel;
    s.with_some_missing += status == kernel_status::some_levels_missing;
    const double t = record_year(record);
    if (!std::isfinite(t)) {
        ++s.undated;
        return;
    }
    const double position = (t - s.first_time) / (s.last_time - s.first_time);
    const int bin = std::clamp(static_cast<int>(position * s.bins), 0, s.bins - 1);
    ++s.records[static_cast<std::size_t>(bin)];
    s.no_kernel[static_cast<std::size_t>(bin)] += present == 0;
    for (int k = 0; k < level_count; ++k) {
        if (!std::isfinite(record.kernel[k])) continue;
        s.sum[static_cast<std::size_t>(bin) * level_count + k] += record.kernel[k];
        ++s.count[static_cast<std::size_t>(bin) * level_count + k];
    }
}

// The mean kernel of each calendar month, level by level over the values present.
struct month_means {
    std::array<std::array<double, level_count>, month_count> sum{};
    std::array<std::array<int, level_count>, month_count> values{};
    std::array<long, month_count> records{}, with_kernel{};

    void add(int month, const std::array<double, level_count>& kernel, int present) {
        ++records[month];
        if (present == 0) return;
        ++with_kernel[month];
        for (int k = 0; k < level_count; ++k) {
            if (!std::isfinite(kernel[k])) continue;
            sum[month][k] += kernel[k];
            ++values[month][k];
        }
    }
    bool enough() const {
        return std::count_if(records.begin(), records.end(), [](long n) { return n > 0; }) >= months_for_monthly_means;
    }
    // The months with records, and those without inside the series' span, so
    // that a month left out of the series is not taken for one without kernels.
    std::vector<profile> profiles(const std::array<bool, month_count>& in_span) const {
        std::vector<profile> out;
        for (int m = 0; m < month_count; ++m) {
            if (records[m] == 0 && !in_span[m]) continue;
            profile p;
            p.label = month_abbreviations[m];
            p.month = m;
            p.records = records[m];
            p.with_kernel = with_kernel[m];
            for (int k = 0; k < level_count; ++k) p.values[k] = values[m][k] > 0 ? sum[m][k] / values[m][k] : nan;
            out.push_back(p);
        }
        return out;
    }
};

// The calendar months the axis of the series covers.
std::array<bool, month_count> months_in_span(const series_bins& s) {
    std::array<bool, month_count> in_span{};
    int months = 0;
    for (double t = s.first_time; t < s.last_time - 1e-9 && months < month_count; t = month_start(t, 1), ++months) {
        in_span[month_of_time(t)] = true;
    }
    return in_span;
}

profile record_profile(const output_record& record, int month, int present) {
    profile p;
    p.label = (record.year ? std::to_string(*record.year) : "?") + ", day " +
              (std::isfinite(record.day_number) ? fmt("%.2f", record.day_number) : "?");
    p.month = month;
    p.values = record.kernel;
    p.with_kernel = present > 0;
    return p;
}

plot_data read_plot_data(const std::string& path) {
    plot_data data;
    scan_times(path, data);
    output_reader reader(path);
    data.header = reader.header();
    series_bins& s = data.series;
    s.bins = static_cast<int>(std::min<long>(data.records, max_bins));
    s.sum.assign(static_cast<std::size_t>(s.bins) * level_count, 0.0);
    s.count.assign(s.sum.size(), 0);
    s.records.assign(static_cast<std::size_t>(s.bins), 0);
    s.no_kernel.assign(static_cast<std::size_t>(s.bins), 0);

    month_means months;
    std::vector<profile> picked;
    const int wanted = static_cast<int>(std::min<long>(data.records, max_profiles));
    const long sample_stride = std::max(1L, (data.records + sampled_records - 1) / sampled_records);
    output_record record;
    long i = 0;
    for (; i < data.records && reader.next(record); ++i) {
        if (i % sample_stride == 0) data.sample.insert(data.sample.end(), record.kernel.begin(), record.kernel.end());
        const int present = levels_present(record.kernel);
        add_to_series_bins(s, record, present);
        const int month = record_month(record);
        months.add(month, record.kernel, present);
        // Records spread evenly: the j-th of `wanted` is record j (records-1)/(wanted-1).
        const int next_pick = static_cast<int>(picked.size());
        const long target = wanted <= 1 ? 0 : static_cast<long>(next_pick) * (data.records - 1) / (wanted - 1);
        if (next_pick < wanted && i == target) picked.push_back(record_profile(record, month, present));
    }
    output_record extra;
    if (i != data.records || reader.next_dates(extra)) {
        throw run_error(failure_kind::input, path, reader.line_number(), "the file changed while it was read");
    }
    data.monthly = months.enough();
    data.profiles = data.monthly ? months.profiles(months_in_span(s)) : std::move(picked);
    return data;
}

// ---- What to show ----------------------------------------------------------

struct value_range {
    double low = 0, high = 1;
    bool holds(double v) const { return v >= low && v <= high; }
};

// How many of the finite `values` lie outside `range`.
long count_outside(const std::vector<double>& values, const value_range& range) {
    return std::count_if(values.begin(), values.end(), [&](double v) { return std::isfinite(v) && !range.holds(v); });
}

double quantile(std::vector<double>& sorted, double q) {
    const double at = q * static_cast<double>(sorted.size() - 1);
    const std::size_t below = static_cast<std::size_t>(at);
    const std::size_t above = std::min(below + 1, sorted.size() - 1);
    return sorted[below] + (at - static_cast<double>(below)) * (sorted[above] - sorted[below]);
}

// The range of the bulk of `values`: their extremes, but no further than the
// far-out fences.
value_range bulk_range(std::vector<double> values) {
    value_range r;
    values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return !std::isfinite(v); }),
                 values.end());
    if (values.empty()) return r;
    std::sort(values.begin(), values.end());
    const double q1 = quantile(values, 0.25), q3 = quantile(values, 0.75);
    const double spread = q3 - q1;
    const double fence_low = q1 - fence_factor * spread, fence_high = q3 + fence_factor * spread;
    r.low = std::max(values.front(), fence_low);
    r.high = std::min(values.back(), fence_high);
    if (r.high - r.low < 1e-9) {
        r.low -= 0.5;
        r.high += 0.5;
    }
    return r;
}

// Ticks at 1, 2 or 5 times a power of ten, about `wanted` of them.
std::vector<double> nice_ticks(double low, double high, int wanted) {
    std::vector<double> ticks;
    if (!(high > low)) return {low};
    const double raw = (high - low) / wanted;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    double step = power;
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        if (m * power >= raw) {
            step = m * power;
            break;
        }
    }
    for (double t = std::ceil(low / step) * step; t <= high + step * 1e-9; t += step) {
        ticks.push_back(std::abs(t) < step * 1e-9 ? 0.0 : t);
    }
    return ticks;
}

std::string tick_text(double value, double step) {
    const int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

struct time_tick {
    double time;        // fractional year
    std::string label;  // empty: a minor tick
};

constexpr int months_labelled_up_to = 36;      // a series of up to three years is read by its months
constexpr int months_ticked_up_to_years = 6;   // minor ticks at the months of longer series up to this

// Months for a series of up to three years, the year at January and, on the
// longer ones, every second or third month named so that the names keep
// apart; years for a longer series (every first, second, fifth ... year named).
std::vector<time_tick> time_ticks(double first, double last) {
    std::vector<time_tick> ticks;
    const int first_year = static_cast<int>(std::floor(first)), last_year = static_cast<int>(std::floor(last));
    const int months = months_between(first, last, months_labelled_up_to + 1);
    if (months <= months_labelled_up_to) {
        const int named_every = months <= 18 ? 1 : months <= 24 ? 2 : 3;
        for (int y = first_year; y <= last_year; ++y) {
            for (int m = 0; m < month_count; ++m) {
                const double t = y + month_offset(y, m);
                if (t < first || t > last) continue;
                ticks.push_back({t, m % named_every != 0 ? "" : m == 0 ? std::to_string(y) : month_abbreviations[m]});
            }
        }
        return ticks;
    }
    // At most about 12 years named, 1, 2 or 5 times a power of ten apart;
    // every year ticked while that stays readable.
    const long span = static_cast<long>(last_year) - first_year + 1;
    long step = 1;
    for (long power = 1; span > 12 * step; power *= 10) {
        for (long m : {1L, 2L, 5L}) {
            step = m * power;
            if (span <= 12 * step) break;
        }
    }
    const long ticked_every = step <= 5 ? 1 : step;
    const int ticked_months = span > months_ticked_up_to_years ? 1 : month_count;
    const double every = static_cast<double>(ticked_every);
    const long start = static_cast<long>(std::floor(first_year / every)) * ticked_every;
    for (long y = start; y <= last_year + 1L; y += ticked_every) {
        for (int m = 0; m < ticked_months; ++m) {
            const double t = static_cast<double>(y) + month_offset(static_cast<int>(y), m);
            if (t < first || t > last) continue;
            ticks.push_back({t, m == 0 && y % step == 0 ? std::to_string(y) : ""});
        }
    }
    return ticks;
}

// ---- Drawing ---------------------------------------------------------------

// A perceptually ordered dark-blue to yellow scale, t in [0, 1].
std::string scale_colour(double t) {
    static const double stops[][3] = {{68, 1, 84}, {59, 82, 139}, {33, 145, 140}, {94, 201, 98}, {253, 231, 37}};
    t = std::clamp(t, 0.0, 1.0) * 4.0;
    const int i = std::min(3, static_cast<int>(t));
    const double f = t - i;
    char text[16];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", static_cast<int>(stops[i][0] + f * (stops[i + 1][0] - stops[i][0])),
                  static_cast<int>(stops[i][1] + f * (stops[i + 1][1] - stops[i][1])),
                  static_cast<int>(stops[i][2] + f * (stops[i + 1][2] - stops[i][2])));
    return text;
}

std::string month_stroke(int month) {
    return std::string("stroke=\"") + month_colours[month] + "\"" +
           (month >= first_dashed_month ? " stroke-dasharray=\"10,4\"" : "");
}

double y_of_altitude(double altitude, double top, double bottom) {
    return bottom - altitude / max_altitude * (bottom - top);
}

// The length of the UTF-8 sequence at `at` that XML takes as text, or 0.
std::size_t xml_character_length(const std::string& text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    const unsigned lead = byte(at);
    if (lead < 0x80) return lead >= 0x20 || lead == '\t' || lead == '\n' || lead == '\r' ? 1 : 0;
    const std::size_t length = lead >= 0xc2 && lead <= 0xdf ? 2 : lead >= 0xe0 && lead <= 0xef ? 3
                               : lead >= 0xf0 && lead <= 0xf4 ? 4 : 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xc0) != 0x80) return 0;
    }
    const unsigned second = byte(at + 1);
    if ((lead == 0xe0 && second < 0xa0) || (lead == 0xed && second > 0x9f) || (lead == 0xf0 && second < 0x90) ||
        (lead == 0xf4 && second > 0x8f) || (lead == 0xef && second == 0xbf && byte(at + 2) >= 0xbe)) {
        return 0;  // overlong, a surrogate, beyond U+10FFFF, or U+FFFE/U+FFFF
    }
    return length;
}

// Text for the SVG: markup characters escaped, and whatever is no XML
// character (a directory name in Latin-1, a control character) as U+FFFD, so
// that a station's name cannot make the picture unreadable.
std::string escape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        const std::size_t n = xml_character_length(text, i);
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (n > 0) out.append(text, i, n);
        else out += "\xef\xbf\xbd";  // U+FFFD
        i += std::max<std::size_t>(n, 1);
    }
    return out;
}

std::string records_text(long n) { return std::to_string(n) + (n == 1 ? " record" : " records"); }

std::string outside_note(long outside, const char* what) {
    if (outside == 0) return "";
    return ", " + std::to_string(outside) + " " + what + (outside == 1 ? " lies" : " lie") + " outside the range shown";
}

void tick_line(std::string& svg, double x1, double y1, double x2, double y2) {
    svg += "<line class=\"tick\" x1=\"" + fmt("%.1f", x1) + "\" y1=\"" + fmt("%.1f", y1) + "\" x2=\"" +
           fmt("%.1f", x2) + "\" y2=\"" + fmt("%.1f", y2) + "\"/>\n";
}

void text_at(std::string& svg, double x, double y, const char* anchor, const std::string& text,
             const char* css_class = nullptr) {
    svg += std::string("<text") + (css_class ? std::string(" class=\"") + css_class + "\"" : "") + " x=\"" +
           fmt("%.1f", x) + "\" y=\"" + fmt("%.1f", y) + "\" text-anchor=\"" + anchor + "\">" + text + "</text>\n";
}

void altitude_axis(std::string& svg, double left, double top, double bottom) {
    for (double km = 0; km <= max_altitude; km += 10) {
        const double y = y_of_altitude(km, top, bottom);
        tick_line(svg, left - 6, y, left, y);
        text_at(svg, left - 10, y + 6, "end", fmt("%.0f", km));
    }
    svg += "<text class=\"axis-label\" transform=\"translate(" + fmt("%.1f", left - 62) + "," +
           fmt("%.1f", (top + bottom) / 2) + ") rotate(-90)\" text-anchor=\"middle\">altitude (km)</text>\n";
}

void frame(std::string& svg, double left, double top, double right, double bottom) {
    svg += "<rect class=\"frame\" x=\"" + fmt("%.1f", left) + "\" y=\"" + fmt("%.1f", top) + "\" width=\"" +
           fmt("%.1f", right - left) + "\" height=\"" + fmt("%.1f", bottom - top) + "\"/>\n";
}

bool has_value(const profile& p) { return p.with_kernel > 0; }

// A month's name, and what its line stands on when that is not every record
// of the month; a month without records or kernels has no line to stand for.
std::string legend_label(const profile& p, bool monthly) {
    if (p.records == 0) return p.label + ": no records";
    if (!has_value(p)) return p.label + ": no kernel";
    if (monthly && p.with_kernel < p.records) {
        return p.label + " (" + std::to_string(p.with_kernel) + " of " + std::to_string(p.records) + " records)";
    }
    return p.label;
}

void profiles_panel(std::string& svg, const std::vector<profile>& profiles, bool monthly, const value_range& range) {
    std::vector<double> values;
    for (const profile& p : profiles) values.insert(values.end(), p.values.begin(), p.values.end());
    const long outside = count_outside(values, range);
    const double pad = 0.05 * (range.high - range.low);
    const double low = range.low - pad, high = range.high + pad;
    const auto x_of = [&](double v) { return p1_left + (v - low) / (high - low) * (p1_right - p1_left); };
    svg += "<g id=\"profiles\">\n";
    frame(svg, p1_left, p1_top, p1_right, p1_bottom);
    const std::vector<double> ticks = nice_ticks(low, high, 6);
    const double step = ticks.size() > 1 ? ticks[1] - ticks[0] : 1;
    for (double t : ticks) {
        tick_line(svg, x_of(t), p1_bottom, x_of(t), p1_bottom + 6);
        text_at(svg, x_of(t), p1_bottom + 26, "middle", tick_text(t, step));
    }
    text_at(svg, (p1_left + p1_right) / 2, p1_bottom + 56, "middle",
            "averaging kernel (dimensionless)" + outside_note(outside, "values"), "axis-label");
    altitude_axis(svg, p1_left, p1_top, p1_bottom);
    for (const profile& p : profiles) {
        if (!has_value(p)) continue;
        std::string path;
        bool pen_down = false;
        for (int k = 0; k < level_count; ++k) {
            const double v = p.values[k];
            if (!std::isfinite(v) || !range.holds(v)) {
                pen_down = false;
                continue;
            }
            path += (pen_down ? " L" : " M") + fmt("%.1f", x_of(v)) + "," +
                    fmt("%.1f", y_of_altitude(altitude_level(k + 1), p1_top, p1_bottom));
            pen_down = true;
        }
        svg += "<path class=\"profile\" " + month_stroke(p.month) + " d=\"" + path + "\"/>\n";
    }
    // Legend, one entry per profile; a line sample only for a profile drawn.
    const double lx = p1_right + 20;
    text_at(svg, lx, p1_top + 2, "start", monthly ? "monthly mean" : "record (year, day)", "legend-title");
    // Said where some months count fewer records than they hold.
    const bool partial = monthly && std::any_of(profiles.begin(), profiles.end(), [](const profile& p) {
        return p.with_kernel < p.records;
    });
    if (partial) text_at(svg, lx, p1_top + 22, "start", "of the records with a kernel", "legend-note");
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        const profile& p = profiles[i];
        const double y = p1_top + (partial ? 52 : 32) + 30.0 * static_cast<double>(i);
        svg += "<g class=\"legend\">";
        if (has_value(p)) {
            svg += "<line " + month_stroke(p.month) + " x1=\"" + fmt("%.1f", lx) + "\" y1=\"" + fmt("%.1f", y) +
                   "\" x2=\"" + fmt("%.1f", lx + 36) + "\" y2=\"" + fmt("%.1f", y) + "\"/>";
        }
        svg += "<text x=\"" + fmt("%.1f", lx + 44) + "\" y=\"" + fmt("%.1f", y + 6) + "\">" +
               escape(legend_label(p, monthly)) + "</text></g>\n";
    }
    svg += "</g>\n";
}

void filled_rect(std::string& svg, double x, double y, double w, double h, const std::string& fill,
                 const char* css_class = nullptr) {
    svg += std::string("<rect") + (css_class ? std::string(" class=\"") + css_class + "\"" : "") + " x=\"" +
           fmt("%.2f", x) + "\" y=\"" + fmt("%.2f", y) + "\" width=\"" + fmt("%.2f", w) + "\" height=\"" +
           fmt("%.2f", h) + "\" fill=\"" + fill + "\"/>\n";
}

constexpr int no_records = -1, no_value = -2;  // the cells that take no colour of the scale

// The binned means as coloured cells, one run of equal colour per rectangle;
// a bin with records but no value at the level in grey, one without records blank.
void series_cells(std::string& svg, const series_bins& s, const value_range& range) {
    const double column_width = (p2_right - p2_left) / std::max(1, s.bins);
    const double row_height = (p2_bottom - p2_top) / level_count;
    for (int k = 0; k < level_count; ++k) {
        const double y = p2_bottom - (k + 1) * row_height;
        int run_start = 0, run_colour = no_records;
        for (int b = 0; b <= s.bins; ++b) {
            int colour = no_records;
            if (b < s.bins) {
                const std::size_t i = static_cast<std::size_t>(b) * level_count + k;
                if (s.count[i] > 0) {
                    const double t = (s.sum[i] / s.count[i] - range.low) / (range.high - range.low);
                    colour = std::clamp(static_cast<int>(t * colour_steps), 0, colour_steps - 1);
                } else if (s.records[static_cast<std::size_t>(b)] > 0) {
                    colour = no_value;
                }
            }
            if (b < s.bins && colour == run_colour) continue;
            if (run_colour != no_records) {
                filled_rect(svg, p2_left + run_start * column_width, y, (b - run_start) * column_width + 0.3,
                            row_height + 0.3,
                            run_colour == no_value ? no_value_colour : scale_colour((run_colour + 0.5) / colour_steps));
            }
            run_start = b;
            run_colour = colour;
        }
    }
}

// A tick under the time axis for each bin holding a record without a kernel,
// seen also where other records of the bin have one.
void no_kernel_ticks(std::string& svg, const series_bins& s) {
    const double column_width = (p2_right - p2_left) / std::max(1, s.bins);
    for (int b = 0; b < s.bins;) {
        if (s.no_kernel[static_cast<std::size_t>(b)] == 0) {
            ++b;
            continue;
        }
        const int start = b;
        while (b < s.bins && s.no_kernel[static_cast<std::size_t>(b)] > 0) ++b;
        filled_rect(svg, p2_left + start * column_width, rug_top, (b - start) * column_width + 0.3, rug_bottom - rug_top,
                    rug_colour, "no-kernel");
    }
}

void series_time_axis(std::string& svg, const series_bins& s) {
    const auto x_of_time = [&](double t) {
        return p2_left + (t - s.first_time) / (s.last_time - s.first_time) * (p2_right - p2_left);
    };
    for (const time_tick& t : time_ticks(s.first_time, s.last_time)) {
        const double x = x_of_time(t.time);
        tick_line(svg, x, p2_bottom, x, rug_bottom + (t.label.empty() ? -4 : 2));
        if (!t.label.empty()) text_at(svg, x, rug_bottom + 22, "middle", t.label, "date");
    }
    text_at(svg, (p2_left + p2_right) / 2, rug_bottom + 50, "middle",
            std::string("time") + (s.undated > 0 ? " (" + records_text(s.undated) + " without a date left out)" : ""),
            "axis-label");
}

// What the marks that are no kernel value stand for, side by side under the
// panel, in as many centred rows as they need.
void series_legend(std::string& svg, const series_bins& s, long records) {
    enum class swatch_kind { grey_cell, grey_tick, blank };
    const std::vector<std::pair<swatch_kind, std::string>> items = {
        {swatch_kind::grey_cell,
         "records, but no value at the level" +
             (s.with_some_missing > 0 ? " (" + std::to_string(s.with_some_missing) + " with some levels missing)" : "")},
        {swatch_kind::grey_tick, std::to_string(s.without_kernel) + " of " + records_text(records) + " without a kernel"},
        {swatch_kind::blank, "blank: no records"},
    };
    constexpr double swatch = 24, gap = 8, between = 36, row_height = 30, margin = 20;
    // About 10 px a character of the 18 px text: enough to keep items apart.
    const auto item_width = [&](const std::string& text) { return swatch + gap + 10.0 * static_cast<double>(text.size()); };
    std::vector<std::vector<std::size_t>> rows(1);
    double row_width = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const double w = item_width(items[i].second);
        if (!rows.back().empty() && row_width + between + w > width - 2 * margin) {
            rows.emplace_back();
            row_width = 0;
        }
        row_width += (rows.back().empty() ? 0 : between) + w;
        rows.back().push_back(i);
    }
    svg += "<g class=\"series-legend\">\n";
    for (std::size_t r = 0; r < rows.size(); ++r) {
        double total = -between;
        for (std::size_t i : rows[r]) total += between + item_width(items[i].second);
        double x = std::max(margin, (width - total) / 2);
        const double y = rug_bottom + 88 + row_height * static_cast<double>(r);
        for (std::size_t i : rows[r]) {
            const auto& [kind, text] = items[i];
            if (kind == swatch_kind::grey_cell) filled_rect(svg, x, y - 14, swatch, 16, no_value_colour);
            if (kind == swatch_kind::grey_tick) filled_rect(svg, x, y - 12, swatch, rug_bottom - rug_top, rug_colour);
            if (kind == swatch_kind::blank) {
                svg += "<rect class=\"frame\" x=\"" + fmt("%.2f", x) + "\" y=\"" + fmt("%.2f", y - 14) + "\" width=\"" +
                       fmt("%.2f", swatch) + "\" height=\"16\"/>\n";
            }
            text_at(svg, x + swatch + gap, y, "start", text);
            x += item_width(text) + between;
        }
    }
    svg += "</g>\n";
}

// The colour bar beside the panel; values beyond it take its end colours.
void colour_bar(std::string& svg, const value_range& range) {
    const int bar_steps = 32;
    for (int i = 0; i < bar_steps; ++i) {
        const double y = p2_bottom - (i + 1) * (p2_bottom - p2_top) / bar_steps;
        svg += "<rect class=\"colour-bar\" x=\"" + fmt("%.1f", bar_left) + "\" y=\"" + fmt("%.2f", y) + "\" width=\"" +
               fmt("%.1f", bar_right - bar_left) + "\" height=\"" + fmt("%.2f", (p2_bottom - p2_top) / bar_steps + 0.3) +
               "\" fill=\"" + scale_colour((i + 0.5) / bar_steps) + "\"/>\n";
    }
    const std::vector<double> ticks = nice_ticks(range.low, range.high, 5);
    const double step = ticks.size() > 1 ? ticks[1] - ticks[0] : 1;
    for (double t : ticks) {
        const double y = p2_bottom - (t - range.low) / (range.high - range.low) * (p2_bottom - p2_top);
        text_at(svg, bar_right + 8, y + 6, "start", tick_text(t, step));
    }
    svg += "<text class=\"axis-label\" transform=\"translate(" + fmt("%.1f", bar_right + 86) + "," +
           fmt("%.1f", (p2_top + p2_bottom) / 2) +
           ") rotate(-90)\" text-anchor=\"middle\">kernel value (dimensionless)</text>\n";
}

void series_panel(std::string& svg, const series_bins& s, long records, const value_range& range) {
    std::vector<double> means;
    for (std::size_t i = 0; i < s.sum.size(); ++i) {
        if (s.count[i] > 0) means.push_back(s.sum[i] / s.count[i]);
    }
    const long outside = count_outside(means, range);
    svg += "<g id=\"series\" shape-rendering=\"crispEdges\">\n";
    series_cells(svg, s, range);
    frame(svg, p2_left, p2_top, p2_right, p2_bottom);
    altitude_axis(svg, p2_left, p2_top, p2_bottom);
    no_kernel_ticks(svg, s);
    series_time_axis(svg, s);
    colour_bar(svg, range);
    svg += "</g>\n";
    if (outside > 0) {
        text_at(svg, p2_right, p2_top - 10, "end",
                std::to_string(outside) + " binned values beyond the colour scale take its end colours", "note");
    }
    series_legend(svg, s, records);
}

}  // namespace

std::string kernel_plot_svg(const std::string& path) {
    const plot_data data = read_plot_data(path);
    const output_header& head = data.header;
    std::string svg;
    svg.reserve(1 << 20);
    svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + fmt("%.0f", width) + "\" height=\"" +
           fmt("%.0f", height) + "\" viewBox=\"0 0 " + fmt("%.0f", width) + " " + fmt("%.0f", height) + "\">\n";
    // Sizes for a slide: 18 px text on a 1200 px wide picture.
    svg += "<style>text{font-family:sans-serif;font-size:18px;fill:#222}.title{font-size:24px}"
           ".axis-label{font-size:20px}.note{font-size:16px;fill:#a00}.frame{fill:none;stroke:#444}"
           ".tick{stroke:#444}.profile{fill:none;stroke-width:2.5}.legend line{stroke-width:4}"
           ".legend-note,.run{font-size:16px;fill:#555}</style>\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    // The gap mode decides what the blanks mean; where the output does not
    // record it, the picture says so rather than assume the default.
    // A stream's name says nothing of the station either.
    const output_provenance provenance = read_provenance(path);
    const std::string station = station_of_output(path).value_or("unknown");
    text_at(svg, width / 2, 30, "middle",
            "O3 column averaging kernels: station " + escape(station) + ", gap mode " +
                (provenance.known() ? std::string(gap_mode_name(provenance.run.gaps)) : std::string("unknown")),
            "title");
    text_at(svg, width / 2, 56, "middle",
            "latitude " + escape(head.latitude_text) + "&#176;, longitude " + escape(head.longitude_text) +
                "&#176;, wavelength " + escape(head.wavelength_text) + " nm, " + std::to_string(data.records) +
                " records");
    text_at(svg, width / 2, 78, "middle", "run: " + escape(provenance_or_unknown(provenance)), "run");
    // Both panels show the range of the bulk of the records' values.
    const value_range range = bulk_range(data.sample);
    profiles_panel(svg, data.profiles, data.monthly, range);
    text_at(svg, width / 2, p2_top - 44, "middle", "the whole series against time", "title");
    series_panel(svg, data.series, data.records, range);
    svg += "</svg>\n";
    return svg;
}

}  // namespace o3avk::plot
