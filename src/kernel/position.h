// From a position in table points to the point it addresses.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define SCRIVEL_SSE2 1
#endif

#include <m_pd.h>

namespace scrivel
{

enum class Landing
{
    point,  // the sample addresses a point
    stop,   // p < 0: the head is lifted
    ignore, // NaN or +inf: no point at all; the sample is skipped
};

// The exact rule, for any float: k = floor(p + 0.5) with p widened first (so
// 0.49999997 gives 0), reduced modulo N when k >= N. Below 2^31 the point is a
// whole number and the remainder an integer one; above, fmod is exact too, so the
// result is the same on every build, even for positions far beyond a long.
inline Landing locate(t_float p, long size, long &point)
{
    if (p < 0)
        return Landing::stop;
    if (!(p <= FLT_MAX))
        return Landing::ignore;
    if (p < 2147483648.0f)
    {
        // p + 0.5 is exact in double and non-negative, so truncation is floor.
        long k = static_cast<long>(static_cast<double>(p) + 0.5);
        point = k < size ? k : k % size;
        return Landing::point;
    }
    double k = std::floor(static_cast<double>(p) + 0.5);
    point = static_cast<long>(std::fmod(k, static_cast<double>(size)));
    return Landing::point;
}

// What the block pass leaves for a position it does not settle itself. It is
// the code the SIMD pass gives a NaN (conversion INT32_MIN, and a NaN fraction
// is "not below 0.5"): far from every point, so neither a stay nor a neighbour
// test can mistake it for one.
constexpr int32_t needs_locate = INT32_MIN + 1;

inline uint32_t float_bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// The positions a slice settles: q = p - base (exact: base is a whole multiple
// of N below 2^24, and p lies within 2N of it) with 0 <= q < N - 0.5, or with
// the wrap below 2N - 0.5 (then one subtraction of N brings floor(q + 0.5) into
// the table). The window is tested on the bits of q: non-negative floats order
// like their bit patterns, and a negative q, -0.0 or a NaN has bits at or above
// 0x80000000.
struct Window
{
    int32_t size;
    uint32_t one_bits;  // q settles in one table length when its bits are below
    uint32_t wrap_bits; // ... and in two, wrapped once
    float edge;         // about N - 0.5: where a slice starts to need the wrap
    float base;         // a multiple of size, 0 for a head inside the table
};

// The bits of the least float >= t: every float below it is below t.
inline uint32_t bits_above(double t)
{
    const float f = static_cast<float>(t);
    return float_bits(f) + (static_cast<double>(f) < t ? 1u : 0u);
}

// The limits do not depend on the base. Computed once per block.
inline Window window_for(long size)
{
    const float edge = static_cast<float>(size) - 0.5f;
    if (size <= (1L << 22))
    {
        // N - 0.5 and 2N - 0.5 are floats themselves.
        const float n = static_cast<float>(size);
        return Window{static_cast<int32_t>(size), float_bits(edge),
                      float_bits(2.0f * n - 0.5f), edge, 0.0f};
    }
    const double n = static_cast<double>(size);
    const double cap = 2147483648.0; // the points must stay int32
    return Window{static_cast<int32_t>(size), bits_above((n < cap ? n : cap) - 0.5),
                  bits_above((2.0 * n < cap ? 2.0 * n : cap) - 0.5), edge, 0.0f};
}

// Places the window for a slice from its first and last positions, and tells
// whether the slice needs it to wrap. Both choices give exact points (the window
// only decides how many positions are left to the exact rule), so they may rest
// on estimates. A head beyond the end gets the base that puts its first position
// into the window's first table length, if the window can be exact there (base
// + 2N within 2^24, where every float is a multiple of the ulps involved).
inline bool aim(Window &w, t_float first, t_float last)
{
    w.base = 0.0f;
    if (first < w.edge && last < w.edge)
        return false; // a head inside the table, the common case
    const float n = static_cast<float>(w.size);
    if (first >= n && first + 2.0f * n <= 16777216.0f)
    {
        // A whole number of table lengths at or below first, in floats, which
        // are exact for whole numbers below 2^24; no integer division, whose
        // latency the whole slice would wait for.
        float base = n * static_cast<float>(static_cast<int32_t>(first * (1.0f / n)));
        if (first - base >= n)
            base += n;
        else if (first < base)
            base -= n;
        w.base = base;
    }
    return !(first - w.base < w.edge && last - w.base < w.edge);
}

// One position through the window, exactly; the SIMD pass gives the same code.
template <bool Wrap> inline int32_t settle(t_float p, const Window &w)
{
    const t_float q = p - w.base;
    if (float_bits(q) >= (Wrap ? w.wrap_bits : w.one_bits))
        return needs_locate;
    const int32_t k = static_cast<int32_t>(static_cast<double>(q) + 0.5);
    return Wrap && k >= w.size ? k - w.size : k;
}

// The block pass: the slice's positions into points, branch-free. With Check
// set (a direction dir of +1 or -1) it stores nothing and only reports whether
// the points run on consecutively from points[-1], the pending point: points[i]
// = points[-1] + dir * (i + 1). Such a slice is a plain run of neighbours,
// written as consecutive words, which needs no points stored. (A code far from
// every point in points[-1], a wrap round the end, a stay, a skip or an
// unsettled position all fail the test.)
//
// The SIMD rounding uses floats only: with k = trunc(q) and f = q - k, which is
// exact (k and q are multiples of q's ulp, and 0 <= f < 1 <= q's bound), the
// point floor(q + 0.5) is k + (f >= 0.5). Unsettled lanes are made NaN before
// the conversion, which turns them into needs_locate.
template <bool Check, bool Wrap>
inline bool to_points(const t_sample *pos, int32_t *points, int n, const Window &w,
                      int32_t dir = 1)
{
    int i = 0;
    bool consecutive = true;
#if SCRIVEL_SSE2
    const __m128 base = _mm_set1_ps(w.base);
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128i sign = _mm_set1_epi32(INT32_MIN);
    // bits(q) >= limit as unsigned: flip the sign bits, compare signed.
    const uint32_t limit = Wrap ? w.wrap_bits : w.one_bits;
    const __m128i below = _mm_set1_epi32(static_cast<int32_t>((limit - 1) ^ 0x80000000u));
    const __m128i top = _mm_set1_epi32(w.size - 1);
    const __m128i size = _mm_set1_epi32(w.size);
    // The points a consecutive slice would have, four at a time.
    alignas(16) static const int32_t steps[2][8] = {{-1, -2, -3, -4, -4, -4, -4, -4},
                                                    {1, 2, 3, 4, 4, 4, 4, 4}};
    const int32_t *const step = steps[dir > 0];
    __m128i expected =
        _mm_add_epi32(_mm_set1_epi32(points[-1]),
                      _mm_load_si128(reinterpret_cast<const __m128i *>(step)));
    const __m128i advance = _mm_load_si128(reinterpret_cast<const __m128i *>(step + 4));
    __m128i off = _mm_setzero_si128();
    const int whole = n & ~3; // lanes in groups of four
#pragma GCC unroll 4
    for (; i < whole; i += 4)
    {
        __m128 q = _mm_sub_ps(_mm_loadu_ps(pos + i), base);
        const __m128i out =
            _mm_cmpgt_epi32(_mm_xor_si128(_mm_castps_si128(q), sign), below);
        q = _mm_or_ps(q, _mm_castsi128_ps(out));
        __m128i k = _mm_cvttps_epi32(q);
        const __m128 f = _mm_sub_ps(q, _mm_cvtepi32_ps(k));
        k = _mm_sub_epi32(k, _mm_castps_si128(_mm_cmpnlt_ps(f, half)));
        if constexpr (Wrap)
            k = _mm_sub_epi32(k, _mm_and_si128(_mm_cmpgt_epi32(k, top), size));
        if constexpr (!Check)
            _mm_storeu_si128(reinterpret_cast<__m128i *>(points + i), k);
        if constexpr (Check)
        {
            off = _mm_or_si128(off, _mm_xor_si128(k, expected));
            expected = _mm_add_epi32(expected, advance);
        }
    }
    if constexpr (Check)
        consecutive =
            _mm_movemask_epi8(_mm_cmpeq_epi32(off, _mm_setzero_si128())) == 0xffff;
#endif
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

} // namespace scrivel
