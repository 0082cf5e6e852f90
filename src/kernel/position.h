// From a position in table points to the point it addresses.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include <m_pd.h>

#include "lanes.h"

namespace scrivel
{

enum class Landing
{
    point,  // the sample addresses a point
    stop,   // p < 0: the head is lifted
    ignore, // NaN or +inf: no point at all; the sample is skipped
};

// The exact rule, for any sample: the nearest point, ties up, reduced modulo N
// when it is N or beyond. p widened to double is exact (a float or a double
// already); its floor is exact, and so is p - floor(p). Below 2^31 the point is
// a whole number and the remainder an integer one; above, fmod is exact too, so
// the result is the same on every build, even for positions far beyond a long.
// (k + 1 is exact too: from 2^52 on every double is whole and p - k is 0.)
inline Landing locate(t_float p, long size, long &point)
{
    if (p < 0)
        return Landing::stop;
    if (!(p <= std::numeric_limits<t_float>::max()))
        return Landing::ignore;
    const double d = p;
    if (d < 2147483648.0)
    {
        // Truncation is floor for d >= 0; k + 1 may be 2^31, beyond a 32-bit long.
        int64_t k = static_cast<int64_t>(d);
        if (d - static_cast<double>(k) >= 0.5)
            k += 1;
        point = static_cast<long>(k < size ? k : k % size);
        return Landing::point;
    }
    double k = std::floor(d);
    if (d - k >= 0.5)
        k += 1;
    point = static_cast<long>(std::fmod(k, static_cast<double>(size)));
    return Landing::point;
}

// The positions a slice settles: q = p - base (exact: base is a whole multiple
// of N below 2^24 in single precision, 2^53 in double, and p lies within 2N of
// it) with 0 <= q < N - 0.5, or with the wrap below 2N - 0.5 (then one
// subtraction of N brings the nearest point into the table). The window is
// tested on the bits of q: non-negative samples order like their bit patterns,
// and a negative q, -0.0 or a NaN has its sign bit set, the highest bits of all.
struct Window
{
    int32_t size;
    sample_bits one_bits;  // q settles in one table length when its bits are below
    sample_bits wrap_bits; // ... and in two, wrapped once
    t_sample edge;         // about N - 0.5: where a slice starts to need the wrap
    t_sample base;         // a multiple of size, 0 for a head inside the table
};

// The bits of the least sample >= t: every sample below it is below t.
inline sample_bits bits_above(double t)
{
    const t_sample f = static_cast<t_sample>(t);
    return bits_of(f) + (static_cast<double>(f) < t ? 1u : 0u);
}

// The limits do not depend on the base. Computed once per block.
inline Window window_for(long size)
{
    const t_sample n = static_cast<t_sample>(size);
    const t_sample edge = n - t_sample(0.5);
    if (size <= Sample<t_sample>::exact_edges)
        // N - 0.5 and 2N - 0.5 are samples themselves.
        return Window{static_cast<int32_t>(size), bits_of(edge),
                      bits_of(t_sample(2) * n - t_sample(0.5)), edge, 0};
    const double whole = static_cast<double>(size);
    const double cap = 2147483648.0; // the points must stay int32
    return Window{static_cast<int32_t>(size),
                  bits_above((whole < cap ? whole : cap) - 0.5),
                  bits_above((2.0 * whole < cap ? 2.0 * whole : cap) - 0.5), edge, 0};
}

// Places the window for a slice from its first and last positions, and tells
// whether the slice needs it to wrap. Both choices give exact points (the window
// only decides how many positions are left to the exact rule), so they may rest
// on estimates. A head beyond the end gets the base that puts its first position
// into the window's first table length, if the window can be exact there (base
// + 2N below the bound where every sample is a multiple of the ulps involved:
// 2^24 in single precision, 2^53 in double).
inline bool aim(Window &w, t_sample first, t_sample last)
{
    using Whole = Sample<t_sample>::Whole;
    w.base = 0;
    if (first < w.edge && last < w.edge)
        return false; // a head inside the table, the common case
    const t_sample n = static_cast<t_sample>(w.size);
    if (first >= n && first + t_sample(2) * n <= t_sample(Sample<t_sample>::whole_below))
    {
        // A whole number of table lengths at or below first, in samples, which
        // are exact for whole numbers there; no integer division, whose
        // latency the whole slice would wait for.
        t_sample base =
            n * static_cast<t_sample>(static_cast<Whole>(first * (t_sample(1) / n)));
        if (first - base >= n)
            base += n;
        else if (first < base)
            base -= n;
        w.base = base;
    }
    return !(first - w.base < w.edge && last - w.base < w.edge);
}

// One position through the window, exactly, in the plainest steps: q = p - base,
// the window test on its bits, the nearest point, the wrap. The vector pass
// below gives the same code for every position.
template <bool Wrap> inline int32_t settle(t_sample p, const Window &w)
{
    const t_sample q = p - w.base;
    if (bits_of(q) >= (Wrap ? w.wrap_bits : w.one_bits))
        return needs_locate;
    const int32_t k = nearest_point(q);
    return Wrap && k >= w.size ? k - w.size : k;
}

// The block pass: the slice's positions into points, branch-free, a vector of
// lanes at a time (lanes.h), the rest one by one through settle(), which is the
// readable form of the same steps. With Check set (a direction dir of +1 or -1)
// it stores nothing and only reports whether the points run on consecutively
// from points[-1], the pending point: points[i] = points[-1] + dir * (i + 1).
// Such a slice is a plain run of neighbours, written as consecutive words, which
// needs no points stored. (A code far from every point in points[-1], a wrap
// round the end, a stay, a skip or an unsettled position all fail the test.)
// Based is false when the window's base is 0, the head inside the table: then
// q is p itself and the subtraction is left out.
#if SCRIVEL_LANES_SSE2_DOUBLE
// The check without the points, for doubles: q lands on the whole number e
// exactly when e - 0.5 <= q < e + 0.5, both bounds doubles themselves (q - e
// would not do: 0.49999999999999994 - 1 rounds to -0.5). With every expected
// point inside the table no wrap can make a position pass that lands
// elsewhere. Two lanes cost half the instructions of nearest() and a
// comparison of the points.
template <bool Based>
[[gnu::always_inline]] inline bool neighbours(const t_sample *pos, const int32_t *points,
                                              int n, const Window &w, int32_t dir)
{
    const int64_t first = int64_t{points[-1]} + dir;
    const int64_t last = int64_t{points[-1]} + int64_t{dir} * n;
    if (first < 0 || last < 0 || first >= w.size || last >= w.size)
        return false;
    const __m128d base = _mm_set1_pd(w.base);
    const __m128d advance = _mm_set1_pd(2.0 * dir);
    const double e0 = static_cast<double>(first), e1 = static_cast<double>(first + dir);
    __m128d lo = _mm_setr_pd(e0 - 0.5, e1 - 0.5), hi = _mm_setr_pd(e0 + 0.5, e1 + 0.5);
    __m128d all = _mm_castsi128_pd(_mm_set1_epi32(-1));
    int i = 0;
#pragma GCC unroll 4
    for (; i + 2 <= n; i += 2)
    {
        __m128d q = _mm_loadu_pd(pos + i);
        if constexpr (Based)
            q = _mm_sub_pd(q, base);
        all = _mm_and_pd(all, _mm_and_pd(_mm_cmpge_pd(q, lo), _mm_cmplt_pd(q, hi)));
        lo = _mm_add_pd(lo, advance);
        hi = _mm_add_pd(hi, advance);
    }
    bool consecutive = _mm_movemask_pd(all) == 3;
    for (; i < n; ++i)
        consecutive = consecutive && settle<true>(pos[i], w) == first + int64_t{dir} * i;
    return consecutive;
}
#endif

template <bool Check, bool Wrap, bool Based>
[[gnu::always_inline]] inline bool to_points(const t_sample *pos, int32_t *points, int n,
                                             const Window &w, int32_t dir = 1)
{
    using namespace lanes;
#if SCRIVEL_LANES_SSE2_DOUBLE
    if constexpr (Check)
        return neighbours<Based>(pos, points, n, w, dir);
#endif
    const Floats base = splat(w.base);
    const Bound bound = bound_of(Wrap ? w.wrap_bits : w.one_bits);
    const Ints top = splat_int(w.size - 1);
    const Ints size = splat_int(w.size);
    // The points a consecutive slice would have, a vector at a time.
    Ints expected = counting(points[-1] + dir, dir);
    const Ints advance = splat_int(dir * width);
    Ints off = splat_int(0);
    int i = 0;
    const int whole = n - n % width;
#pragma GCC unroll 4
    for (; i < whole; i += width)
    {
        Floats q = load(pos + i);
        if constexpr (Based)
            q = minus(q, base);
        Ints k = nearest(q, at_or_above(q, bound));
        if constexpr (Wrap)
            k = wrap_once(k, top, size);
        if constexpr (!Check)
            store(points + i, k);
        if constexpr (Check)
        {
            off = bits_or(off, bits_xor(k, expected));
            expected = add(expected, advance);
        }
    }
    bool consecutive = all_zero(off);
    for (; i < n; ++i)
    {
        const int32_t k = settle<Wrap>(pos[i], w);
        if constexpr (!Check)
            points[i] = k;
        if constexpr (Check)
            consecutive =
                consecutive && static_cast<int64_t>(k) ==
                                   static_cast<int64_t>(points[-1]) +
                                       static_cast<int64_t>(dir) * (int64_t{i} + 1);
    }
    return Check && consecutive;
}

// The pass for where aim() put the window: at 0 (no subtraction) or beyond the
// end, in one table length or wrapping once.
template <bool Check>
[[gnu::always_inline]] inline bool block_pass(const t_sample *pos, int32_t *points, int n,
                                              const Window &w, bool wrap, int32_t dir = 1)
{
    if (w.base == 0)
        return wrap ? to_points<Check, true, false>(pos, points, n, w, dir)
                    : to_points<Check, false, false>(pos, points, n, w, dir);
    return wrap ? to_points<Check, true, true>(pos, points, n, w, dir)
                : to_points<Check, false, true>(pos, points, n, w, dir);
}

} // namespace scrivel
