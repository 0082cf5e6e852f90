// Writing the points that a moving head skipped, the shorter way round the ring.
#pragma once

#include <m_pd.h>

namespace scrivel
{

template <bool Overdub> inline void put(t_word &word, t_float value)
{
    if constexpr (Overdub)
        word.w_float += value;
    else
        word.w_float = value;
}

// Visits the words [from, to) upwards, or [to, above) downwards. A ramp is a
// running sum, r += step per point, so its values are those of repeated
// single-precision addition; a hold writes the mean itself. Pointer loops with
// nothing else in them, which the compiler unrolls.
template <bool Interp, bool Overdub>
inline t_float walk_up(t_word *from, t_word *to, t_float r, t_float step)
{
#pragma GCC unroll 4
    for (t_word *w = from; w != to; ++w)
    {
        if constexpr (Interp)
            r += step;
        put<Overdub>(*w, r);
    }
    return r;
}

template <bool Interp, bool Overdub>
inline t_float walk_down(t_word *above, t_word *to, t_float r, t_float step)
{
#pragma GCC unroll 4
    for (t_word *w = above; w != to;)
    {
        --w;
        if constexpr (Interp)
            r += step;
        put<Overdub>(*w, r);
    }
    return r;
}

// Fills between j (just written with the mean m) and k (the new run, which gets
// value v later); neither end is touched. A distance of exactly half the table
// walks directly.
template <bool Interp, bool Overdub>
inline void fill_gap(t_word *table, long size, long half_size, long j, long k, t_float m,
                     t_float v)
{
    const long d = k - j;
    const long steps =
        d > 0 ? (d <= half_size ? d : size - d) : (-d <= half_size ? -d : size + d);
    if (steps < 2)
        return;
    const t_float step = Interp ? (v - m) / static_cast<t_float>(steps) : 0;
    if (d > 0)
    {
        if (d <= half_size)
            walk_up<Interp, Overdub>(table + j + 1, table + k, m, step);
        else
        {
            t_float r = walk_down<Interp, Overdub>(table + j, table, m, step);
            walk_down<Interp, Overdub>(table + size, table + k + 1, r, step);
        }
    }
    else
    {
        if (-d <= half_size)
            walk_down<Interp, Overdub>(table + j, table + k + 1, m, step);
        else
        {
            t_float r = walk_up<Interp, Overdub>(table + j + 1, table + size, m, step);
            walk_up<Interp, Overdub>(table, table + k, r, step);
        }
    }
}

} // namespace scrivel
