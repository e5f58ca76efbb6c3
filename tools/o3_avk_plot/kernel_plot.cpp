#include "kernel_plot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "kernel/record_kernel.h"
#include "io/run_error.h"
#include "output_reader.h"

namespace o3avk::plot {

namespace {

constexpr int max_profiles = 12;
constexpr int max_bins = 720;           // picture columns of panel 2
constexpr int colour_steps = 64;        // colour levels of panel 2
constexpr int months_for_monthly_means = 3;
constexpr double width = 1000, height = 1000;
// Panel 1 (profiles) and panel 2 (series) plot areas, in SVG pixels.
constexpr double p1_left = 90, p1_right = 760, p1_top = 70, p1_bottom = 450;
constexpr double p2_left = 90, p2_right = 860, p2_top = 540, p2_bottom = 900;
constexpr double bar_left = 890, bar_right = 910;
constexpr double max_altitude = 60.0;  // km
constexpr const char* month_names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

struct profile {
    std::string label;
    double day = 0;  // day of year, for the colour
    std::array<double, level_count> values{};
};

struct series_picture {
    long records = 0;
    int bins = 0;
    std::vector<double> sum;   // [bin][level]
    std::vector<int> count;
    std::vector<std::string> bin_label;  // year/day of the first record of a bin
};

std::string fmt(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Ticks at 1, 2 or 5 times a power of ten, about `wanted` of them.
std::vector<double> nice_ticks(double low, double high, int wanted) {
    std::vector<double> ticks;
    if (!(high > low)) return {low};
    const double raw = (high - low) / wanted;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    double step = power;
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        if (m * power >= raw) { step = m * power; break; }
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

// Colour of a day of the year on a closed loop, so that December meets January.
std::string day_colour(double day) {
    const double hue = std::fmod(360.0 * (day - 1.0) / 365.0 + 360.0, 360.0);
    return "hsl(" + fmt("%.0f", hue) + ",75%,42%)";
}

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

void altitude_axis(std::string& svg, double left, double top, double bottom) {
    for (double km = 0; km <= max_altitude; km += 10) {
        const double y = y_of_altitude(km, top, bottom);
        svg += "<line class=\"tick\" x1=\"" + fmt("%.1f", left - 5) + "\" y1=\"" + fmt("%.1f", y) + "\" x2=\"" +
               fmt("%.1f", left) + "\" y2=\"" + fmt("%.1f", y) + "\"/>\n";
        svg += "<text x=\"" + fmt("%.1f", left - 8) + "\" y=\"" + fmt("%.1f", y + 4) +
               "\" text-anchor=\"end\">" + fmt("%.0f", km) + "</text>\n";
    }
    svg += "<text class=\"axis-label\" transform=\"translate(" + fmt("%.1f", left - 48) + "," +
           fmt("%.1f", (top + bottom) / 2) + ") rotate(-90)\" text-anchor=\"middle\">altitude (km)</text>\n";
}

void frame(std::string& svg, double left, double top, double right, double bottom) {
    svg += "<rect class=\"frame\" x=\"" + fmt("%.1f", left) + "\" y=\"" + fmt("%.1f", top) + "\" width=\"" +
           fmt("%.1f", right - left) + "\" height=\"" + fmt("%.1f", bottom - top) + "\"/>\n";
}

void profiles_panel(std::string& svg, const std::vector<profile>& profiles, bool monthly) {
    double low = std::numeric_limits<double>::infinity(), high = -low;
    for (const profile& p : profiles) {
        for (double v : p.values) {
            if (std::isfinite(v)) { low = std::min(low, v); high = std::max(high, v); }
        }
    }
    if (!std::isfinite(low)) { low = 0; high = 1; }
    if (high - low < 1e-9) { low -= 0.5; high += 0.5; }
    const double pad = 0.05 * (high - low);
    low -= pad;
    high += pad;
    const auto x_of = [&](double v) { return p1_left + (v - low) / (high - low) * (p1_right - p1_left); };
    svg += "<g id=\"profiles\">\n";
    frame(svg, p1_left, p1_top, p1_right, p1_bottom);
    const std::vector<double> ticks = nice_ticks(low, high, 6);
    const double step = ticks.size() > 1 ? ticks[1] - ticks[0] : 1;
    for (double t : ticks) {
        const double x = x_of(t);
        svg += "<line class=\"tick\" x1=\"" + fmt("%.1f", x) + "\" y1=\"" + fmt("%.1f", p1_bottom) + "\" x2=\"" +
               fmt("%.1f", x) + "\" y2=\"" + fmt("%.1f", p1_bottom + 5) + "\"/>\n";
        svg += "<text x=\"" + fmt("%.1f", x) + "\" y=\"" + fmt("%.1f", p1_bottom + 20) +
               "\" text-anchor=\"middle\">" + tick_text(t, step) + "</text>\n";
    }
    svg += "<text class=\"axis-label\" x=\"" + fmt("%.1f", (p1_left + p1_right) / 2) + "\" y=\"" +
           fmt("%.1f", p1_bottom + 42) + "\" text-anchor=\"middle\">averaging kernel (dimensionless)</text>\n";
    altitude_axis(svg, p1_left, p1_top, p1_bottom);
    for (const profile& p : profiles) {
        std::string path;
        bool pen_down = false;
        for (int k = 0; k < level_count; ++k) {
            if (!std::isfinite(p.values[k])) { pen_down = false; continue; }
            path += (pen_down ? " L" : " M") + fmt("%.1f", x_of(p.values[k])) + "," +
                    fmt("%.1f", y_of_altitude(altitude_level(k + 1), p1_top, p1_bottom));
            pen_down = true;
        }
        svg += "<path class=\"profile\" stroke=\"" + day_colour(p.day) + "\" d=\"" + path + "\"/>\n";
    }
    // Legend, one line per profile.
    const double lx = p1_right + 20;
    svg += "<text class=\"legend-title\" x=\"" + fmt("%.1f", lx) + "\" y=\"" + fmt("%.1f", p1_top + 10) + "\">" +
           (monthly ? "monthly mean" : "record (year, day)") + "</text>\n";
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        const double y = p1_top + 32 + 22.0 * static_cast<double>(i);
        svg += "<g class=\"legend\"><line stroke=\"" + day_colour(profiles[i].day) + "\" x1=\"" + fmt("%.1f", lx) +
               "\" y1=\"" + fmt("%.1f", y) + "\" x2=\"" + fmt("%.1f", lx + 24) + "\" y2=\"" + fmt("%.1f", y) +
               "\"/><text x=\"" + fmt("%.1f", lx + 30) + "\" y=\"" + fmt("%.1f", y + 4) + "\">" +
               escape(profiles[i].label) + "</text></g>\n";
    }
    svg += "</g>\n";
}

void series_panel(std::string& svg, const series_picture& s) {
    double low = std::numeric_limits<double>::infinity(), high = -low;
    for (std::size_t i = 0; i < s.sum.size(); ++i) {
        if (s.count[i] == 0) continue;
        const double v = s.sum[i] / s.count[i];
        low = std::min(low, v);
        high = std::max(high, v);
    }
    if (!std::isfinite(low)) { low = 0; high = 1; }
    if (high - low < 1e-9) high = low + 1e-9;
    svg += "<g id=\"series\" shape-rendering=\"crispEdges\">\n";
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
                    const double t = (s.sum[i] / s.count[i] - low) / (high - low);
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
    frame(svg, p2_left, p2_top, p2_right, p2_bottom);
    altitude_axis(svg, p2_left, p2_top, p2_bottom);
    for (int i = 0; i <= 4 && s.bins > 0; ++i) {
        const int b = std::min(s.bins - 1, i * s.bins / 4);
        const double x = p2_left + (i == 4 ? s.bins : b) * column_width;
        const long record = i == 4 ? s.records : static_cast<long>(b) * s.records / s.bins + 1;
        svg += "<line class=\"tick\" x1=\"" + fmt("%.1f", x) + "\" y1=\"" + fmt("%.1f", p2_bottom) + "\" x2=\"" +
               fmt("%.1f", x) + "\" y2=\"" + fmt("%.1f", p2_bottom + 5) + "\"/>\n";
        svg += "<text x=\"" + fmt("%.1f", x) + "\" y=\"" + fmt("%.1f", p2_bottom + 20) +
               "\" text-anchor=\"middle\">" + std::to_string(record) + "</text>\n";
        if (i < 4) {
            svg += "<text class=\"date\" x=\"" + fmt("%.1f", x) + "\" y=\"" + fmt("%.1f", p2_bottom + 36) +
                   "\" text-anchor=\"middle\">" + escape(s.bin_label[b]) + "</text>\n";
        }
    }
    svg += "<text class=\"axis-label\" x=\"" + fmt("%.1f", (p2_left + p2_right) / 2) + "\" y=\"" +
           fmt("%.1f", p2_bottom + 58) + "\" text-anchor=\"middle\">record number (year/day of the record below)</text>\n";
    // Colour bar.
    const int bar_steps = 32;
    for (int i = 0; i < bar_steps; ++i) {
        const double y = p2_bottom - (i + 1) * (p2_bottom - p2_top) / bar_steps;
        svg += "<rect class=\"colour-bar\" x=\"" + fmt("%.1f", bar_left) + "\" y=\"" + fmt("%.2f", y) + "\" width=\"" +
               fmt("%.1f", bar_right - bar_left) + "\" height=\"" + fmt("%.2f", (p2_bottom - p2_top) / bar_steps + 0.3) +
               "\" fill=\"" + scale_colour((i + 0.5) / bar_steps) + "\"/>\n";
    }
    const std::vector<double> ticks = nice_ticks(low, high, 5);
    const double step = ticks.size() > 1 ? ticks[1] - ticks[0] : 1;
    for (double t : ticks) {
        const double y = p2_bottom - (t - low) / (high - low) * (p2_bottom - p2_top);
        svg += "<text x=\"" + fmt("%.1f", bar_right + 6) + "\" y=\"" + fmt("%.1f", y + 4) + "\">" +
               tick_text(t, step) + "</text>\n";
    }
    svg += "<text class=\"axis-label\" transform=\"translate(" + fmt("%.1f", bar_right + 70) + "," +
           fmt("%.1f", (p2_top + p2_bottom) / 2) + ") rotate(-90)\" text-anchor=\"middle\">averaging kernel</text>\n";
    svg += "</g>\n";
}

}  // namespace

std::string kernel_plot_svg(const std::string& path) {
    const long total = output::count_records(path);
    output::output_reader reader(path, output::field_precision::approximate);
    const output::output_header& head = reader.header();

    series_picture picture;
    picture.records = total;
    picture.bins = static_cast<int>(std::min<long>(total, max_bins));
    picture.sum.assign(static_cast<std::size_t>(picture.bins) * level_count, 0.0);
    picture.count.assign(picture.sum.size(), 0);
    picture.bin_label.assign(static_cast<std::size_t>(picture.bins), "");

    std::vector<profile> picked;
    std::array<std::array<double, level_count>, month_count> month_sum{};
    std::array<std::array<int, level_count>, month_count> month_count_{};
    std::array<bool, month_count> month_seen{};
    const int wanted = static_cast<int>(std::min<long>(total, max_profiles));
    int next_pick = 0;
    output::output_record record;
    long i = 0;
    for (; reader.next(record); ++i) {
        if (i >= total) break;
        const int bin = static_cast<int>(i * picture.bins / std::max(1L, total));
        const std::string year = record.year ? std::to_string(*record.year) : "?";
        if (picture.bin_label[bin].empty()) {
            picture.bin_label[bin] = year + "/" + (std::isfinite(record.day_number) ? fmt("%.0f", record.day_number) : "?");
        }
        for (int k = 0; k < level_count; ++k) {
            if (!std::isfinite(record.kernel[k])) continue;
            picture.sum[static_cast<std::size_t>(bin) * level_count + k] += record.kernel[k];
            ++picture.count[static_cast<std::size_t>(bin) * level_count + k];
        }
        const double day = std::isfinite(record.day_number) ? record.day_number : 1.0;
        const int month = month_of_day(day);  // January before day 32, December from day 335
        month_seen[month] = true;
        for (int k = 0; k < level_count; ++k) {
            if (!std::isfinite(record.kernel[k])) continue;
            month_sum[month][k] += record.kernel[k];
            ++month_count_[month][k];
        }
        // Records spread evenly: the j-th of `wanted` is record j (total-1)/(wanted-1).
        const long target = wanted <= 1 ? 0 : static_cast<long>(next_pick) * (total - 1) / (wanted - 1);
        if (next_pick < wanted && i == target) {
            profile p;
            p.label = year + ", day " + (std::isfinite(record.day_number) ? fmt("%.2f", record.day_number) : "?");
            p.day = day;
            p.values = record.kernel;
            picked.push_back(p);
            ++next_pick;
        }
    }
    if (i != total) throw run_error(path, reader.line_number(), "the file changed while it was read");

    const int months = static_cast<int>(std::count(month_seen.begin(), month_seen.end(), true));
    const bool monthly = months >= months_for_monthly_means;
    std::vector<profile> profiles;
    if (monthly) {
        for (int m = 0; m < month_count; ++m) {
            if (!month_seen[m]) continue;
            profile p;
            p.label = month_names[m];
            p.day = month_start_days[m] + 14;
            for (int k = 0; k < level_count; ++k) {
                p.values[k] = month_count_[m][k] > 0 ? month_sum[m][k] / month_count_[m][k]
                                                      : std::numeric_limits<double>::quiet_NaN();
            }
            profiles.push_back(p);
        }
    } else {
        profiles = picked;
    }

    std::string svg;
    svg.reserve(1 << 20);
    svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + fmt("%.0f", width) + "\" height=\"" +
           fmt("%.0f", height) + "\" viewBox=\"0 0 " + fmt("%.0f", width) + " " + fmt("%.0f", height) + "\">\n";
    svg += "<style>text{font-family:sans-serif;font-size:13px;fill:#222}.title{font-size:18px}"
           ".axis-label{font-size:14px}.frame{fill:none;stroke:#444}.tick{stroke:#444}"
           ".profile{fill:none;stroke-width:1.8}.legend line{stroke-width:3}</style>\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    svg += "<text class=\"title\" x=\"" + fmt("%.0f", width / 2) + "\" y=\"32\" text-anchor=\"middle\">"
           "O3 column averaging kernels: latitude " + escape(head.latitude_text) + "&#176;, longitude " +
           escape(head.longitude_text) + "&#176;, wavelength " + escape(head.wavelength_text) + " nm, " +
           std::to_string(total) + " records</text>\n";
    profiles_panel(svg, profiles, monthly);
    svg += "<text class=\"title\" x=\"" + fmt("%.0f", width / 2) + "\" y=\"" + fmt("%.0f", p2_top - 18) +
           "\" text-anchor=\"middle\">the whole series (blank: no value)</text>\n";
    series_panel(svg, picture);
    svg += "</svg>\n";
    return svg;
}

}  // namespace o3avk::plot
