#include "kernel_plot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "io/run_error.h"
#include "domain/calendar.h"
#include "domain/kernel_values.h"
#include "io/output_reader.h"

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
constexpr double p1_left = 110, p1_right = 860, p1_top = 90, p1_bottom = 480;
constexpr double p2_left = 110, p2_right = 1000, p2_top = 610, p2_bottom = 960;
constexpr double bar_left = 1030, bar_right = 1055;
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
};

// The series binned along time: [bin][level] sums and counts.
struct series_bins {
    double first_time = 0, last_time = 0;  // years, fractional
    int bins = 0;
    std::vector<double> sum;
    std::vector<int> count;
    long undated = 0;  // records without a readable date, left out
    long with_missing = 0;  // records with levels written as missing, left blank there
};

struct plot_data {
    output::output_header header;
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
double record_year(const output::output_record& r) {
    if (!r.year || !std::isfinite(r.day_number)) return nan;
    return *r.year + (r.day_number - 1.0) / (is_leap_year(*r.year) ? 366.0 : 365.0);
}

// The start of the month holding `time` (fractional year), or of the month
// `later` months after it.
double month_start(double time, int later) {
    const int year = static_cast<int>(std::floor(time));
    const double days = is_leap_year(year) ? 366.0 : 365.0;
    const double day = (time - year) * days + 1.0;
    int month = month_of_day(is_leap_year(year) && day >= month_start_days[2] + 1 ? day - 1.0 : day) + later;
    const int in_year = year + month / month_count;
    return in_year + month_offset(in_year, month % month_count);
}

std::string fmt(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// First pass: the count and the time span of the records.
void scan_times(const std::string& path, plot_data& data) {
    output::output_reader reader(path);
    output::output_record record;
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

// A record's kernel into its time bin of the series panel.
void add_to_series_bins(series_bins& s, const output::output_record& record) {
    s.with_missing += std::any_of(record.kernel.begin(), record.kernel.end(), [](double v) { return !std::isfinite(v); });
    const double t = record_year(record);
    if (!std::isfinite(t)) {
        ++s.undated;
        return;
    }
    const double position = (t - s.first_time) / (s.last_time - s.first_time);
    const int bin = std::clamp(static_cast<int>(position * s.bins), 0, s.bins - 1);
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
    std::array<bool, month_count> seen{};

    void add(int month, const std::array<double, level_count>& kernel) {
        seen[month] = true;
        for (int k = 0; k < level_count; ++k) {
            if (!std::isfinite(kernel[k])) continue;
            sum[month][k] += kernel[k];
            ++values[month][k];
        }
    }
    bool enough() const { return std::count(seen.begin(), seen.end(), true) >= months_for_monthly_means; }
    std::vector<profile> profiles() const {
        std::vector<profile> out;
        for (int m = 0; m < month_count; ++m) {
            if (!seen[m]) continue;
            profile p;
            p.label = month_abbreviations[m];
            p.month = m;
            for (int k = 0; k < level_count; ++k) p.values[k] = values[m][k] > 0 ? sum[m][k] / values[m][k] : nan;
            out.push_back(p);
        }
        return out;
    }
};

profile record_profile(const output::output_record& record, int month) {
    profile p;
    p.label = (record.year ? std::to_string(*record.year) : "?") + ", day " +
              (std::isfinite(record.day_number) ? fmt("%.2f", record.day_number) : "?");
    p.month = month;
    p.values = record.kernel;
    return p;
}

plot_data read_plot_data(const std::string& path) {
    plot_data data;
    scan_times(path, data);
    output::output_reader reader(path);
    data.header = reader.header();
    series_bins& s = data.series;
    s.bins = static_cast<int>(std::min<long>(data.records, max_bins));
    s.sum.assign(static_cast<std::size_t>(s.bins) * level_count, 0.0);
    s.count.assign(s.sum.size(), 0);

    month_means months;
    std::vector<profile> picked;
    const int wanted = static_cast<int>(std::min<long>(data.records, max_profiles));
    const long sample_stride = std::max(1L, (data.records + sampled_records - 1) / sampled_records);
    output::output_record record;
    long i = 0;
    for (; i < data.records && reader.next(record); ++i) {
        if (i % sample_stride == 0) data.sample.insert(data.sample.end(), record.kernel.begin(), record.kernel.end());
        add_to_series_bins(s, record);
        const double day = std::isfinite(record.day_number) ? record.day_number : 1.0;
        const int month = month_of_day(day);  // January before day 32, December from day 335
        months.add(month, record.kernel);
        // Records spread evenly: the j-th of `wanted` is record j (records-1)/(wanted-1).
        const int next_pick = static_cast<int>(picked.size());
        const long target = wanted <= 1 ? 0 : static_cast<long>(next_pick) * (data.records - 1) / (wanted - 1);
        if (next_pick < wanted && i == target) picked.push_back(record_profile(record, month));
    }
    output::output_record extra;
    if (i != data.records || reader.next_dates(extra)) {
        throw run_error(path, reader.line_number(), "the file changed while it was read");
    }
    data.monthly = months.enough();
    data.profiles = data.monthly ? months.profiles() : std::move(picked);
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

constexpr int months_ticked_up_to_years = 6;  // minor ticks at the months of shorter series

// Years for a long series (every first, second, fifth ... year labelled);
// months, with the year at January, for a series of under two years.
std::vector<time_tick> time_ticks(double first, double last) {
    std::vector<time_tick> ticks;
    const int first_year = static_cast<int>(std::floor(first)), last_year = static_cast<int>(std::floor(last));
    if (last - first >= 2.0) {
        const int span = last_year - first_year + 1;
        const int step = span <= 12 ? 1 : span <= 24 ? 2 : span <= 60 ? 5 : 10;
        for (int y = first_year; y <= last_year + 1; ++y) {
            for (int m = 0; m < month_count; ++m) {
                const double t = y + month_offset(y, m);
                if (t < first || t > last || (m > 0 && span > months_ticked_up_to_years)) continue;
                ticks.push_back({t, m == 0 && y % step == 0 ? std::to_string(y) : ""});
            }
        }
        return ticks;
    }
    for (int y = first_year; y <= last_year; ++y) {
        for (int m = 0; m < month_count; ++m) {
            const double t = y + month_offset(y, m);
            if (t < first || t > last) continue;
            ticks.push_back({t, m == 0 ? std::to_string(y) : month_abbreviations[m]});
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

std::string escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}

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

bool has_value(const profile& p) {
    return std::any_of(p.values.begin(), p.values.end(), [](double v) { return std::isfinite(v); });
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
    // Legend, one line per profile.
    const double lx = p1_right + 24;
    text_at(svg, lx, p1_top + 12, "start", monthly ? "monthly mean" : "record (year, day)", "legend-title");
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        const double y = p1_top + 42 + 30.0 * static_cast<double>(i);
        svg += "<g class=\"legend\"><line " + month_stroke(profiles[i].month) + " x1=\"" + fmt("%.1f", lx) +
               "\" y1=\"" + fmt("%.1f", y) + "\" x2=\"" + fmt("%.1f", lx + 36) + "\" y2=\"" + fmt("%.1f", y) +
               "\"/><text x=\"" + fmt("%.1f", lx + 44) + "\" y=\"" + fmt("%.1f", y + 6) + "\">" +
               escape(profiles[i].label + (has_value(profiles[i]) ? "" : ": no kernel")) + "</text></g>\n";
    }
    svg += "</g>\n";
}

// The binned means as coloured cells, one run of equal colour per rectangle.
void series_cells(std::string& svg, const series_bins& s, const value_range& range) {
    const double column_width = (p2_right - p2_left) / std::max(1, s.bins);
    const double row_height = (p2_bottom - p2_top) / level_count;
    for (int k = 0; k < level_count; ++k) {
        const double y = p2_bottom - (k + 1) * row_height;
        int run_start = 0, run_colour = -1;
        for (int b = 0; b <= s.bins; ++b) {
            int colour = -1;  // blank: no value in the bin
            if (b < s.bins) {
                const std::size_t i = static_cast<std::size_t>(b) * level_count + k;
                if (s.count[i] > 0) {
                    const double t = (s.sum[i] / s.count[i] - range.low) / (range.high - range.low);
                    colour = std::clamp(static_cast<int>(t * colour_steps), 0, colour_steps - 1);
                }
            }
            if (b < s.bins && colour == run_colour) continue;
            if (run_colour >= 0) {
                svg += "<rect x=\"" + fmt("%.2f", p2_left + run_start * column_width) + "\" y=\"" + fmt("%.2f", y) +
                       "\" width=\"" + fmt("%.2f", (b - run_start) * column_width + 0.3) + "\" height=\"" +
                       fmt("%.2f", row_height + 0.3) + "\" fill=\"" +
                       scale_colour((run_colour + 0.5) / colour_steps) + "\"/>\n";
            }
            run_start = b;
            run_colour = colour;
        }
    }
}

void series_time_axis(std::string& svg, const series_bins& s) {
    const auto x_of_time = [&](double t) {
        return p2_left + (t - s.first_time) / (s.last_time - s.first_time) * (p2_right - p2_left);
    };
    for (const time_tick& t : time_ticks(s.first_time, s.last_time)) {
        const double x = x_of_time(t.time);
        tick_line(svg, x, p2_bottom, x, p2_bottom + (t.label.empty() ? 4 : 8));
        if (!t.label.empty()) text_at(svg, x, p2_bottom + 28, "middle", t.label, "date");
    }
    text_at(svg, (p2_left + p2_right) / 2, p2_bottom + 58, "middle",
            std::string("time") + (s.undated > 0 ? " (" + std::to_string(s.undated) + " records without a date left out)" : "") +
                (s.with_missing > 0 ? "; blank: no kernel value (" + std::to_string(s.with_missing) + " records with missing levels)" : ""),
            "axis-label");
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
}

void series_panel(std::string& svg, const series_bins& s, const value_range& range) {
    std::vector<double> means;
    for (std::size_t i = 0; i < s.sum.size(); ++i) {
        if (s.count[i] > 0) means.push_back(s.sum[i] / s.count[i]);
    }
    const long outside = count_outside(means, range);
    svg += "<g id=\"series\" shape-rendering=\"crispEdges\">\n";
    series_cells(svg, s, range);
    frame(svg, p2_left, p2_top, p2_right, p2_bottom);
    altitude_axis(svg, p2_left, p2_top, p2_bottom);
    series_time_axis(svg, s);
    colour_bar(svg, range);
    svg += "</g>\n";
    if (outside > 0) {
        text_at(svg, p2_right, p2_top - 10, "end",
                std::to_string(outside) + " binned values beyond the colour scale take its end colours", "note");
    }
}

}  // namespace

std::string kernel_plot_svg(const std::string& path) {
    const plot_data data = read_plot_data(path);
    const output::output_header& head = data.header;
    std::string svg;
    svg.reserve(1 << 20);
    svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + fmt("%.0f", width) + "\" height=\"" +
           fmt("%.0f", height) + "\" viewBox=\"0 0 " + fmt("%.0f", width) + " " + fmt("%.0f", height) + "\">\n";
    // Sizes for a slide: 18 px text on a 1200 px wide picture.
    svg += "<style>text{font-family:sans-serif;font-size:18px;fill:#222}.title{font-size:24px}"
           ".axis-label{font-size:20px}.note{font-size:16px;fill:#a00}.frame{fill:none;stroke:#444}"
           ".tick{stroke:#444}.profile{fill:none;stroke-width:2.5}.legend line{stroke-width:4}</style>\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    text_at(svg, width / 2, 34, "middle", "O3 column averaging kernels", "title");
    text_at(svg, width / 2, 60, "middle",
            "latitude " + escape(head.latitude_text) + "&#176;, longitude " + escape(head.longitude_text) +
                "&#176;, wavelength " + escape(head.wavelength_text) + " nm, " + std::to_string(data.records) +
                " records");
    // Both panels show the range of the bulk of the records' values.
    const value_range range = bulk_range(data.sample);
    profiles_panel(svg, data.profiles, data.monthly, range);
    text_at(svg, width / 2, p2_top - 44, "middle", "the whole series against time (blank: no value)", "title");
    series_panel(svg, data.series, range);
    svg += "</svg>\n";
    return svg;
}

}  // namespace o3avk::plot
