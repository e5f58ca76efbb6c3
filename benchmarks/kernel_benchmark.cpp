// SPDX-License-Identifier: BSD-3-Clause
// The per-record kernel: the engine the program uses against the
// straightforward computation, on a table with missing entries (columns that
// do not occur) and on a polar one (no winter months either), in both
// treatments of gaps.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include <o3avk/interpolation.h>
#include <o3avk/kernels.h>

namespace {

using namespace o3avk;

// Times one record's kernel from the engine and from the direct computation on the same synthetic
// table, and the building of an engine. The struct fills that table with a smooth function of its
// five indices, puts missing_fill_value where a column or month is absent, and derives a record
// from a running number, so both computations see the same sequence of records. Engine, workspace
// and scratch are set up before the record loops and reused in them; BM_engine_setup is the one
// that times construction.
struct fixture {
    run_parameters parameters;
    monthly_albedo albedo{0.05, 0.05, 0.06, 0.08, 0.1, 0.12, 0.12, 0.1, 0.08, 0.06, 0.05, 0.05};
    std::unique_ptr<site_kernel> kernel = std::make_unique<site_kernel>();

    explicit fixture(bool polar = false) {
        parameters.wavelength = 500.0;
        parameters.albedo_source = 1;
        for (int l = 0; l < level_count; ++l)
            for (int a = 0; a < albedo_node_count; ++a)
                for (int w = 0; w < wavelength_node_count; ++w)
                    for (int d = 0; d < day_node_count; ++d)
                        for (int o = 0; o < ozone_node_count; ++o) {
                            const bool polar_night = polar && (d < 2 || d == 11);
                            // Ozone node 9 is missing throughout, node 0 on day nodes 0 and 1, and
                            // a polar table also lacks day nodes 0, 1 and 11 at every column.
                            const bool missing = o == 9 || (o == 0 && d < 2) || polar_night;
                            kernel->at(l, a, w, d, o) =
                                missing ? missing_fill_value
                                        : (0.2 + 0.8 * (1 - std::exp(-(l + 0.5) / 6.0))) *
                                              (1 + 0.02 * a + 0.001 * w + 0.01 * std::sin(d) - 0.0005 * o);
                        }
    }
    // 7919 shares no factor with 36500, so the day takes 36500 different values from 1.00 to
    // 365.99 before it repeats, in steps of about 79 days: i = 5 gives 39595 % 36500 = 3095, day
    // 31.95.
    measurement_record record(std::int64_t i) const {
        return {2010.0 + static_cast<double>(i % 7), 1.0 + static_cast<double>((i * 7919) % 36500) / 100.0,
                250.0 + static_cast<double>(i % 200)};
    }
};

// Arguments: polar table (0 or 1), gaps (0 skip, 1 legacy).
gap_mode gaps_of(const benchmark::State& state) { return state.range(1) == 0 ? gap_mode::skip : gap_mode::legacy; }

void BM_record_kernel_engine(benchmark::State& state) {
    fixture f(state.range(0) != 0);
    record_kernel_engine engine(f.parameters, *f.kernel, f.albedo, gaps_of(state));
    kernel_profile profile{};
    record_kernel_scratch scratch;
    std::int64_t i = 0;
    for (auto _ : state) {
        engine.compute(f.record(i++), profile, scratch);
        benchmark::DoNotOptimize(profile);
    }
    state.SetItemsProcessed(state.iterations());
}
// Four runs: the plain and the polar table, each with both gap modes.
BENCHMARK(BM_record_kernel_engine)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"polar", "legacy"});

void BM_record_kernel_straightforward(benchmark::State& state) {
    fixture f(state.range(0) != 0);
    const auto workspace = std::make_unique<kernel_workspace>();
    interpolation_state interpolation;
    kernel_profile profile{};
    std::int64_t i = 0;
    for (auto _ : state) {
        compute_record_kernel(f.record(i++), f.parameters, *f.kernel, f.albedo, gaps_of(state), *workspace,
                              interpolation, profile);
        benchmark::DoNotOptimize(profile);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_record_kernel_straightforward)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"polar", "legacy"});

void BM_engine_setup(benchmark::State& state) {
    fixture f(true);
    for (auto _ : state) {
        // Construction and destruction both fall inside the timed loop.
        record_kernel_engine engine(f.parameters, *f.kernel, f.albedo, gap_mode::skip);
        benchmark::DoNotOptimize(&engine);
    }
}
BENCHMARK(BM_engine_setup);

}  // namespace
