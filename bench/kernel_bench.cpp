// Time per sample and per written point of the perform routine, for every mode
// and head movement in scenarios.h; one benchmark iteration is one 64-sample block.
#include <benchmark/benchmark.h>

#include "scenarios.h"

namespace
{

void run_case(benchmark::State &state, scenario::Case c, const harness::Mode *mode)
{
    const std::vector<t_float> p = scenario::positions(c);
    const std::vector<t_float> v = scenario::values();
    const double points_per_sample =
        scenario::written_points(p, c.size) / static_cast<double>(p.size());
    scenario::Rig rig(c.size, *mode);
    size_t at = 0;
    for (auto _ : state)
    {
        rig.block(v.data() + at, p.data() + at, scenario::block_len);
        at += scenario::block_len;
        if (at == p.size())
            at = 0;
    }
    benchmark::DoNotOptimize(rig.words.data());
    const double samples = static_cast<double>(state.iterations()) * scenario::block_len;
    using benchmark::Counter;
    state.counters["ns/sample"] = Counter(samples, Counter::kIsRate | Counter::kInvert);
    if (points_per_sample > 0)
        state.counters["ns/point"] =
            Counter(samples * points_per_sample, Counter::kIsRate | Counter::kInvert);
    state.counters["points/sample"] = points_per_sample;
}

// The plainest writer, for scale: rounds the position, keeps it in the table
// and stores the value, one point per sample, no averaging and no fill.
void plain_store(t_word *table, long size, const t_sample *v, const t_sample *p, int n)
{
    for (int i = 0; i < n; ++i)
    {
        long k = static_cast<long>(p[i] + 0.5f);
        k = k < 0 ? 0 : (k >= size ? size - 1 : k);
        table[k].w_float = v[i];
    }
}

// 64 objects on tables of their own, each driven once per block in turn, as in
// a patch: the same streams, so the figures compare with the plain loop's (the
// one run with no mode).
constexpr int objects = 64;

void run_many(benchmark::State &state, scenario::Case c, const harness::Mode *mode)
{
    const harness::Mode &rig_mode = mode ? *mode : harness::modes[0];
    const std::vector<t_float> p = scenario::positions(c);
    const std::vector<t_float> v = scenario::values();
    std::vector<scenario::Rig> rigs;
    rigs.reserve(objects);
    for (int i = 0; i < objects; ++i)
        rigs.emplace_back(c.size, rig_mode);
    size_t at = 0;
    for (auto _ : state)
    {
        for (scenario::Rig &rig : rigs)
        {
            if (!mode)
                plain_store(rig.words.data(), c.size, v.data() + at, p.data() + at,
                            scenario::block_len);
            else
                rig.block(v.data() + at, p.data() + at, scenario::block_len);
        }
        at += scenario::block_len;
        if (at == p.size())
            at = 0;
    }
    const double samples =
        static_cast<double>(state.iterations()) * scenario::block_len * objects;
    using benchmark::Counter;
    state.counters["ns/sample"] = Counter(samples, Counter::kIsRate | Counter::kInvert);
}

const bool registered = []
{
    for (const scenario::Case &c : scenario::all_cases())
        if (c.size == 1024 &&
            (c.name.rfind("speed1/", 0) == 0 || c.name.rfind("speed0.25/", 0) == 0))
        {
            benchmark::RegisterBenchmark(("x64/plain/" + c.name).c_str(), run_many, c,
                                         static_cast<const harness::Mode *>(nullptr));
            for (const harness::Mode &mode : harness::modes)
                if (!mode.overdub)
                    benchmark::RegisterBenchmark(
                        ("x64/" + std::string(mode.name) + "/" + c.name).c_str(),
                        run_many, c, &mode);
        }
    for (const scenario::Case &c : scenario::all_cases())
        for (const harness::Mode &mode : harness::modes)
            benchmark::RegisterBenchmark((std::string(mode.name) + "/" + c.name).c_str(),
                                         run_case, c, &mode);
    return true;
}();

} // namespace

BENCHMARK_MAIN();
