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

// Calls point(word, i) on the n words from first on, in direction Dir (+1 up,
// -1 down), in order, with i = 0 ... n - 1: sixteen a round as straight-line
// code, then the remaining ones as straight-line code entered at their number
// (the switch jumps into it; its words are at fixed offsets from the last one).
// A round costs sixteen writes and one test, and no remainder loop runs.
// Rounds: by default the index alone moves (the loop ends on it, and every
// word is first[i + c], which suits a walk); with RoundBase the round's first
// word is a pointer of its own (which suits point() reading values at the same
// index).
template <int Dir, bool RoundBase = false, typename Point>
[[gnu::always_inline]] inline void in_rounds(t_word *first, long n, Point &&point)
{
    long i = 0;
    if constexpr (RoundBase)
        for (; n - i >= 16; i += 16)
        {
            t_word *const w = first + Dir * i;
#pragma GCC unroll 16
            for (int c = 0; c < 16; ++c)
                point(w[Dir * c], i + c);
        }
    else
        for (const long whole = n & ~15L; i != whole; i += 16)
        {
#pragma GCC unroll 16
            for (int c = 0; c < 16; ++c)
                point(first[Dir * (i + c)], i + c);
        }
    t_word *const last = first + Dir * (n - 1);
    switch (n - i)
    {
    case 15:
        point(last[-Dir * 14], n - 15);
        [[fallthrough]];
    case 14:
        point(last[-Dir * 13], n - 14);
        [[fallthrough]];
    case 13:
        point(last[-Dir * 12], n - 13);
        [[fallthrough]];
    case 12:
        point(last[-Dir * 11], n - 12);
        [[fallthrough]];
    case 11:
        point(last[-Dir * 10], n - 11);
        [[fallthrough]];
    case 10:
        point(last[-Dir * 9], n - 10);
        [[fallthrough]];
    case 9:
        point(last[-Dir * 8], n - 9);
        [[fallthrough]];
    case 8:
        point(last[-Dir * 7], n - 8);
        [[fallthrough]];
    case 7:
        point(last[-Dir * 6], n - 7);
        [[fallthrough]];
    case 6:
        point(last[-Dir * 5], n - 6);
        [[fallthrough]];
    case 5:
        point(last[-Dir * 4], n - 5);
        [[fallthrough]];
    case 4:
        point(last[-Dir * 3], n - 4);
        [[fallthrough]];
    case 3:
        point(last[-Dir * 2], n - 3);
        [[fallthrough]];
    case 2:
        point(last[-Dir * 1], n - 2);
        [[fallthrough]];
    case 1:
        point(last[0], n - 1);
        break;
    default:
        break;
    }
}

// Visits the words [from, to) upwards, or [to, above) downwards. A ramp is a
// running sum, r += step per point, so its values are those of repeated
// single-precision addition; a hold writes the mean itself.
template <bool Interp, bool Overdub>
[[gnu::always_inline]] inline t_float walk_up(t_word *from, t_word *to, t_float r,
                                              t_float step)
{
    if (to > from)
        in_rounds<1>(from, to - from,
                     [&](t_word &word, long)
                     {
                         if constexpr (Interp)
                             r += step;
                         put<Overdub>(word, r);
                     });
    return r;
}

template <bool Interp, bool Overdub>
[[gnu::always_inline]] inline t_float walk_down(t_word *above, t_word *to, t_float r,
                                                t_float step)
{
    if (above > to)
        in_rounds<-1>(above - 1, above - to,
                      [&](t_word &word, long)
                      {
                          if constexpr (Interp)
                              r += step;
                          put<Overdub>(word, r);
                      });
    return r;
}

// The points between j and j + D for a short move, |D| - 1 of them, as
// straight-line code: the step's divisor is a constant and nothing is counted.
// (It is the walk of fill_gap() for a direct move of D points.)
template <bool Interp, bool Overdub, int D>
[[gnu::always_inline]] inline void short_fill(t_word *at_j, t_float m, t_float v)
{
    constexpr int steps = D > 0 ? D : -D;
    constexpr int dir = D > 0 ? 1 : -1;
    const t_float step = Interp ? (v - m) / static_cast<t_float>(steps) : 0;
    t_float r = m;
#pragma GCC unroll 16
    for (int t = 1; t < steps; ++t)
    {
        if constexpr (Interp)
            r += step;
        put<Overdub>(at_j[dir * t], r);
    }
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

// The same for the one loop whose long moves are worth the code (the fast
// slices): a direct move, nearly every one there, walks its count of points
// from j on, with no ends to compare and no pointer difference to divide; a
// move round the end walks to the end and on from the other as in fill_gap().
// (Everywhere else the count cost more than it saved.)
template <bool Interp, bool Overdub>
[[gnu::always_inline]] inline void fill_gap_inline(t_word *table, long size,
                                                   long half_size, long j, long k,
                                                   t_float m, t_float v)
{
    const long d = k - j;
    const long distance = d > 0 ? d : -d;
    if (distance > half_size)
    {
        const long steps = size - distance;
        if (steps < 2)
            return;
        const t_float step = Interp ? (v - m) / static_cast<t_float>(steps) : 0;
        if (d > 0)
            walk_down<Interp, Overdub>(
                table + size, table + k + 1,
                walk_down<Interp, Overdub>(table + j, table, m, step), step);
        else
            walk_up<Interp, Overdub>(
                table, table + k,
                walk_up<Interp, Overdub>(table + j + 1, table + size, m, step), step);
        return;
    }
    if (distance < 2)
        return;
    const t_float step = Interp ? (v - m) / static_cast<t_float>(distance) : 0;
    t_float r = m;
    const auto point = [&](t_word &word, long)
    {
        if constexpr (Interp)
            r += step;
        put<Overdub>(word, r);
    };
    if (d > 0)
        in_rounds<1>(table + j + 1, distance - 1, point);
    else
#if defined(__aarch64__)
        // (GCC's AArch64 loop for this count takes an instruction more a round
        // than the walk down to an end.)
        walk_down<Interp, Overdub>(table + j, table + k + 1, m, step);
#else
        in_rounds<-1>(table + j - 1, -d - 1, point);
#endif
}

} // namespace scrivel
