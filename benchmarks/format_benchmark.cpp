// SPDX-License-Identifier: BSD-3-Clause
// Field conversions: the fast paths against the exact conversion, and a whole
// record line.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include <o3avk/output_writer.h>

namespace {

using namespace o3avk;

std::vector<double> kernel_like_values() {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> value(-0.05, 1.4);
    std::vector<double> values(4096);
    for (double& v : values) v = value(random);
    return values;
}

template <void (*format)(char*, double)>
void BM_exponent_field(benchmark::State& state) {
    const std::vector<double> values = kernel_like_values();
    char out[16];
    std::size_t i = 0;
    for (auto _ : state) {
        format(out, values[i++ & 4095]);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_exponent_field<format_exponent>)->Name("BM_exponent_field_fast");
BENCHMARK(BM_exponent_field<format_exponent_exact>)->Name("BM_exponent_field_exact");

template <void (*format)(char*, double)>
void BM_progress_day(benchmark::State& state) {
    char out[32];
    double day = 1.27492;
    for (auto _ : state) {
        format(out, day);
        day += 0.5001;
        if (day > 366) day -= 365;
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_progress_day<format_progress_day>)->Name("BM_progress_day_fast");
BENCHMARK(BM_progress_day<format_progress_day_exact>)->Name("BM_progress_day_exact");

void BM_record_line(benchmark::State& state) {
    const std::vector<double> values = kernel_like_values();
    kernel_profile profile{};
    for (int k = 0; k < level_count; ++k) profile[k] = values[k];
    char out[record_line_length + 2];
    double day = 1.27;
    for (auto _ : state) {
        render_record_line(2012, day, 312.6, profile, out);
        day += 0.5;
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(state.iterations() * (record_line_length + 2));
}
BENCHMARK(BM_record_line);

}  // namespace
