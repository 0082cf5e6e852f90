// Head movements for measuring the perform routine: the same streams feed the
// timed benchmarks and the instruction counter, so their figures can be compared.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "host_call.h"
#include "modes.h"
#include "position.h"
#include "scrivel.h"

namespace scenario
{

enum class Head
{
    speed,         // p advances by `speed` points per sample, wrapped into [0, N)
    counter,       // p = start + i * speed, never wrapped: the object wraps it
    jumps,         // speed 1, a random jump every `every` samples
    random_points, // a random point every sample
};

struct Case
{
    std::string name;
    Head head;
    double speed;
    long every; // jumps: samples between two jumps
    long size;
};

// A stream long enough to leave the table's cache footprint honest, short enough
// to stay in memory next to many tables.
constexpr size_t stream_len = 1 << 16;
constexpr int block_len = 64;

inline std::vector<t_float> positions(const Case &c)
{
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double end = static_cast<double>(c.size);
    std::vector<t_float> p(stream_len);
    // Off the point centres, so that fractional speeds cross points mid-run.
    double pos = 0.3;
    if (c.head == Head::counter)
        pos = 3.0 * end + 0.3;
    for (size_t i = 0; i < stream_len; ++i)
    {
        switch (c.head)
        {
        case Head::speed:
            p[i] = static_cast<t_float>(pos);
            pos = std::fmod(pos + c.speed + end, end);
            break;
        case Head::counter:
            p[i] = static_cast<t_float>(pos);
            pos += c.speed;
            break;
        case Head::jumps:
            if (i % static_cast<size_t>(c.every) == 0)
                pos = std::floor(unit(rng) * end) + 0.3;
            p[i] = static_cast<t_float>(pos);
            pos = std::fmod(pos + 1.0, end);
            break;
        case Head::random_points:
            p[i] = static_cast<t_float>(std::floor(unit(rng) * end));
            break;
        }
    }
    return p;
}

inline std::vector<t_float> values()
{
    std::mt19937 rng(777);
    std::normal_distribution<float> val(0.0f, 0.5f);
    std::vector<t_float> v(stream_len);
    for (auto &value : v)
        value = val(rng);
    return v;
}

// Points the stream writes (ends of runs and filled points), counted from the
// rule itself so that "per written point" does not depend on the kernel.
inline double written_points(const std::vector<t_float> &p, long size)
{
    const long half = size / 2;
    long prev = -1;
    double points = 0;
    for (t_float pos : p)
    {
        long k = 0;
        if (scrivel::locate(pos, size, k) != scrivel::Landing::point)
            continue;
        if (prev >= 0 && k != prev)
        {
            long d = k - prev;
            long steps =
                d > 0 ? (d <= half ? d : size - d) : (-d <= half ? -d : size + d);
            points += static_cast<double>(steps);
        }
        prev = k;
    }
    return points;
}

inline std::vector<Case> all_cases()
{
    std::vector<Case> cases;
    for (long size : {1024L, 1048576L})
    {
        const std::string sz = "/N" + std::to_string(size);
        for (double s : {0.25, 1.0, 3.7, 8.0, 64.0, -1.0})
        {
            char name[32];
            std::snprintf(name, sizeof name, "speed%g", s);
            cases.push_back({name + sz, Head::speed, s, 0, size});
        }
        for (double s : {0.25, 1.0, 8.0})
        {
            char name[32];
            std::snprintf(name, sizeof name, "counter%g", s);
            cases.push_back({name + sz, Head::counter, s, 0, size});
        }
        cases.push_back({"jump1000" + sz, Head::jumps, 1.0, 1000, size});
        cases.push_back({"random" + sz, Head::random_points, 0, 0, size});
    }
    return cases;
}

// One object bound to its own table, driven exactly as the host drives it.
struct Rig
{
    std::vector<t_word> words;
    t_scrivel x{};

    Rig(long size, const harness::Mode &mode) : words(static_cast<size_t>(size))
    {
        for (auto &word : words)
            word.w_float = 0;
        x.table = words.data();
        x.table_size = size;
        x.interp = mode.interp;
        x.overdub = mode.overdub;
        x.pending_point = -1;
    }

    void block(const t_float *v, const t_float *p, int n)
    {
        harness::perform(x, v, p, n);
    }
};

} // namespace scenario
