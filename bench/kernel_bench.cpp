// Time per sample and per written point of the perform routine, for every mode
// and head movement in scenarios.h; one benchmark iteration is one 64-sample block.
#include <benchmark/benchmark.h>

#include "scenarios.h"

namespace
{

void run_case(benchmark::State &state, scenario::Case c, int mode)
{
    const std::vector<t_float> p = scenario::positions(c);
    const std::vector<t_float> v = scenario::values();
    const double points_per_sample =
        scenario::written_points(p, c.size) / static_cast<double>(p.size());
    scenario::Rig rig(c.size, mode);
    size_t at = 0;
    for (auto _ : state)
    {
        rig.block(v.data() + at, p.data() + at, scenario::block_len);
        at += scenario::block_len;
        if (at == p.size())
            at = 0;
    }
    benchmark::DoNotOptimize(rig.words.data());
    const double samples =
        static_cast<double>(state.iterations()) * scenario::block_len;
    using benchmark::Counter;
    state.counters["ns/sample"] = Counter(samples, Counter::kIsRate | Counter::kInvert);
    if (points_per_sample > 0)
        state.counters["ns/point"] =
            Counter(samples * points_per_sample, Counter::kIsRate | Counter::kInvert);
    state.counters["points/sample"] = points_per_sample;
}

const bool registered = [] {
    for (const scenario::Case &c : scenario::all_cases())
        for (int mode = 0; mode < 4; ++mode)
            benchmark::RegisterBenchmark(
                (std::string(scenario::mode_name(mode)) + "/" + c.name).c_str(),
                run_case, c, mode);
    return true;
}();

} // namespace

BENCHMARK_MAIN();
