// SPDX-License-Identifier: BSD-3-Clause
// Field conversions: the fast paths against the exact conversion, and a whole
// record line; "per_field" is the time of one field.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include <o3avk/output_writer.h>

namespace {

using namespace o3avk;

// Times each fast field conversion and its exact counterpart on the same inputs, so that the two
// results of a pair can be compared directly. The benchmark bodies are templates over the
// conversion function, and count_fields turns their iterations into a time per field. The kernel
// values come from a generator with the fixed seed 7, so the benchmarks that use them format the
// same 4096 numbers between -0.05 and 1.4, a few of them negative.
std::vector<double> kernel_like_values() {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> value(-0.05, 1.4);
    std::vector<double> values(4096);
    for (double& v : values) v = value(random);
    return values;
}

// Time per field: the counter "per_field" in seconds (ns shown as n).
void count_fields(benchmark::State& state, std::int64_t fields_per_iteration) {
    state.SetItemsProcessed(state.iterations() * fields_per_iteration);
    // kIsRate divides the count by the elapsed time and kInvert takes the reciprocal: 60 fields in
    // 3 microseconds show as 50n.
    state.counters["per_field"] = benchmark::Counter(static_cast<double>(state.iterations() * fields_per_iteration),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <void (*format)(char*, double)>
void BM_exponent_field(benchmark::State& state) {
    const std::vector<double> values = kernel_like_values();
    char out[16];
    std::size_t i = 0;
    for (auto _ : state) {
        // The mask wraps the index only because there are 4096 values, a power of two; another
        // size needs another way to wrap.
        format(out, values[i++ & 4095]);
        // Makes the buffer count as used, so that the compiler cannot drop the conversion.
        benchmark::DoNotOptimize(out);
    }
    count_fields(state, 1);
}
BENCHMARK(BM_exponent_field<format_exponent>)->Name("BM_exponent_field_fast");
BENCHMARK(BM_exponent_field<format_exponent_exact>)->Name("BM_exponent_field_exact");

// A record's 60 kernel fields at once, as a record line takes them.
template <void (*format)(char*, std::size_t, const double*, int)>
void BM_exponent_fields(benchmark::State& state) {
    const std::vector<double> values = kernel_like_values();
    char out[kernel_field_stride * level_count];
    std::size_t first = 0;
    for (auto _ : state) {
        format(out, kernel_field_stride, values.data() + first, level_count);
        // Keeps first + 60 within the 4096 values, as the remainder is at most 4035. From 4020 the
        // next start is 4080 % 4036 = 44, so the second round cuts the values at other places.
        first = (first + level_count) % (values.size() - level_count);
        benchmark::DoNotOptimize(out);
    }
    count_fields(state, level_count);
}
BENCHMARK(BM_exponent_fields<format_exponent_fields>)->Name("BM_kernel_fields_fast");
BENCHMARK(BM_exponent_fields<format_exponent_fields_exact>)->Name("BM_kernel_fields_exact");

template <void (*format)(char*, double)>
void BM_progress_day(benchmark::State& state) {
    char out[32];
    double day = 1.27492;
    for (auto _ : state) {
        format(out, day);
        day += 0.5001;
        // Keeps the day above 1 and at most 366.
        if (day > 366) day -= 365;
        benchmark::DoNotOptimize(out);
    }
    count_fields(state, 1);
}
BENCHMARK(BM_progress_day<format_progress_day>)->Name("BM_progress_day_fast");
BENCHMARK(BM_progress_day<format_progress_day_exact>)->Name("BM_progress_day_exact");

// The day number and the column of a record line (F7.2).
template <void (*format)(char*, int, int, double)>
void BM_fixed_field(benchmark::State& state) {
    char out[16];
    double column = 250.37;
    for (auto _ : state) {
        format(out, 7, 2, column);
        column += 0.731;
        // Falls back to just above 250, so the column keeps three digits before the point.
        if (column > 450) column -= 200;
        benchmark::DoNotOptimize(out);
    }
    count_fields(state, 1);
}
BENCHMARK(BM_fixed_field<format_fixed>)->Name("BM_fixed_field_fast");
BENCHMARK(BM_fixed_field<format_fixed_exact>)->Name("BM_fixed_field_exact");

void BM_record_line(benchmark::State& state) {
    const std::vector<double> values = kernel_like_values();
    kernel_profile profile{};
    for (int k = 0; k < level_count; ++k) profile[k] = values[k];
    char out[record_line_length + 2];
    double day = 1.27;
    for (auto _ : state) {
        // Only the day changes between iterations.
        render_record_line({2012, day, 312.6}, profile, out);
        day += 0.5;
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(state.iterations() * (record_line_length + 2));
}
BENCHMARK(BM_record_line);

}  // namespace
