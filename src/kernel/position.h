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

// 2^31, where int32 ends: locate() truncates the positions below it to an
// integer, and the window keeps the block pass's points below it.
constexpr double int32_points = 2147483648.0;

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
    if (d < int32_points)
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
    const double cap = int32_points; // the points must stay int32
    return Window{static_cast<int32_t>(size),
                  bits_above((whole < cap ? whole : cap) - 0.5),
                  bits_above((2.0 * whole < cap ? 2.0 * whole : cap) - 0.5), edge, 0};
}

// The window's base for a head beyond the end: a whole number of table lengths
// n at or below first, in samples, which are exact for whole numbers there (base
// + 2n below the bound where every sample is a multiple of the ulps involved:
// 2^24 in single precision, 2^53 in double); no integer division, whose latency
// the whole slice would wait for. false, and base untouched, for a first
// position below n or too far out.
[[gnu::always_inline]] inline bool base_below(t_sample n, t_sample first, t_sample &base)
{
    using Whole = Sample<t_sample>::Whole;
    if (!(first >= n &&
          first + t_sample(2) * n <= t_sample(Sample<t_sample>::whole_below)))
        return false;
    t_sample b = n * static_cast<t_sample>(static_cast<Whole>(first * (t_sample(1) / n)));
    if (first - b >= n)
        b += n;
    else if (first < b)
        b -= n;
    base = b;
    return true;
}

// Places the window for a slice from its first and last positions, and tells
// whether the slice needs it to wrap. Both choices give exact points (the window
// only decides how many positions are left to the exact rule), so they may rest
// on estimates. A head beyond the end gets the base that puts its first position
// into the window's first table length, if the window can be exact there (base
// + 2N below the bound where every sample is a multiple of the ulps involved:
// 2^24 in single precision, 2^53 in double).
inline bool place_window(Window &w, t_sample first, t_sample last)
{
    w.base = 0;
    if (first < w.edge && last < w.edge)
        return false; // a head inside the table, the common case
    base_below(static_cast<t_sample>(w.size), first, w.base);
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

// The points of the lanes from pos on, in settle()'s steps: q = p - base, the
// window test on its bits, the nearest point, the wrap. Based is false when the
// window's base is 0, the head inside the table: then q is p itself and the
// subtraction is left out.
template <bool Wrap, bool Based>
[[gnu::always_inline]] inline lanes::Ints
lane_points(const t_sample *pos, lanes::Floats base, lanes::Bound bound, lanes::Ints top,
            lanes::Ints size)
{
    using namespace lanes;
    Floats q = load(pos);
    if constexpr (Based)
        q = minus(q, base);
    Ints k = nearest(q, at_or_above(q, bound));
    if constexpr (Wrap)
        k = wrap_once(k, top, size);
    return k;
}

// The block pass: the slice's positions into points, branch-free, a vector of
// lanes at a time (lanes.h), the rest one by one through settle(), which is the
// readable form of the same steps.
template <bool Wrap, bool Based>
[[gnu::always_inline]] inline void to_points(const t_sample *pos, int32_t *points, int n,
                                             const Window &w)
{
    using namespace lanes;
    const Floats base = splat(w.base);
    const Bound bound = bound_of(Wrap ? w.wrap_bits : w.one_bits);
    const Ints top = splat_int(w.size - 1);
    const Ints size = splat_int(w.size);
    int i = 0;
    const int whole = n - n % width;
#pragma GCC unroll 4
    for (; i < whole; i += width)
        store(points + i, lane_points<Wrap, Based>(pos + i, base, bound, top, size));
    for (; i < n; ++i)
        points[i] = settle<Wrap>(pos[i], w);
}

#if SCRIVEL_LANES_WASM_SIMD
// For WebAssembly SIMD, on float bounds and without converting a position: p
// lands on point e + i exactly when lo <= p < lo + 1 for lo = base + e + i - 0.5
// (base + e + i is a whole number below 2^22, so lo is a float, and the point
// is (base + e + i) mod N = e + i). That holds exactly when d = fl(p - lo) lies
// in [+0, 1), for every float p: rounding is monotonic and 0 and 1 are floats,
// so p >= lo + 1 gives a d of at least 1, and p < lo a d below 0 (a nonzero
// difference of floats never rounds to 0); and for lo >= 0.5 and p below
// lo + 1, p - lo is a float itself where it is 0.5 or more (a multiple of
// 2^-23 below 1), so it does not round up to 1. As unsigned bits, d below
// 0x3f800000 (1.0f) is that test: a negative d has its sign bit set, NaN and
// the infinities have bits of at least 0x7f800000. So a vector of positions
// costs one subtraction and one u32x4.max, in independent chains, tested once
// every 32 positions; the engines make several instructions of each of
// trunc_sat and bitselect, which the converting check takes. lo starts at
// base + (e - 0.5) and steps a point at a time in the slice's direction, all
// exact.
//
// The converting check below takes the rest: expected points outside 1 ...
// N - 1 (point 0 with no base has a lo of -0.5, where p - lo rounds, as
// 0.49999997 + 0.5 gives 1.0 and 0.49999997 is point 0, and where a negative
// p, -0.5 <= p < 0, would pass but lifts the head; a slice that would run past
// the end is no run of neighbours), and a lo from 2^22 - 64 on, where it might
// not be a float. Positions that the block pass takes from another table
// length than the base's (no head at a point a sample has them) fail here, and
// the block pass gives them the same points.
constexpr sample_bits one_bits = 0x3f800000u;

inline v128_t bounds_off(v128_t off, const t_sample *pos, v128_t lo)
{
    return wasm_u32x4_max(off, wasm_f32x4_sub(wasm_v128_load(pos), lo));
}

// Whether the bits of d folded into off were all below 1.0f's: exactly when
// their upper halves are below 0x3f80, so adding 0x4080 to those, saturating,
// leaves every top bit clear.
inline bool all_below_one(v128_t off)
{
    return wasm_i32x4_bitmask(wasm_u16x8_add_sat(off, wasm_u16x8_const_splat(0x4080))) ==
           0;
}

// Whether every p[i] of the slice lies in [lo + Dir * i, lo + Dir * i + 1), in
// the test above: 32 positions a round in four chains, each round tested (the
// engines then compute a round's values as they load them, where with one test
// at the end they load every position first and spill), the rest four and one
// at a time.
template <int Dir>
[[gnu::always_inline]] inline bool within_bounds(const t_sample *pos, int n, t_sample lo)
{
    const v128_t step4 = wasm_f32x4_const_splat(4 * Dir);
    const v128_t step16 = wasm_f32x4_const_splat(16 * Dir);
    v128_t lo0 =
        wasm_f32x4_add(wasm_f32x4_splat(lo), wasm_f32x4_const(0, Dir, 2 * Dir, 3 * Dir));
    v128_t lo1 = wasm_f32x4_add(lo0, step4);
    v128_t lo2 = wasm_f32x4_add(lo1, step4);
    v128_t lo3 = wasm_f32x4_add(lo2, step4);
    v128_t off0 = wasm_i32x4_const_splat(0), off1 = off0, off2 = off0, off3 = off0;
    int i = 0;
    for (; i + 32 <= n; i += 32)
    {
        for (int k = i; k < i + 32; k += 16)
        {
            off0 = bounds_off(off0, pos + k, lo0);
            off1 = bounds_off(off1, pos + k + 4, lo1);
            off2 = bounds_off(off2, pos + k + 8, lo2);
            off3 = bounds_off(off3, pos + k + 12, lo3);
            lo0 = wasm_f32x4_add(lo0, step16);
            lo1 = wasm_f32x4_add(lo1, step16);
            lo2 = wasm_f32x4_add(lo2, step16);
            lo3 = wasm_f32x4_add(lo3, step16);
        }
        if (!all_below_one(
                wasm_u32x4_max(wasm_u32x4_max(off0, off1), wasm_u32x4_max(off2, off3))))
            return false;
    }
    v128_t off = wasm_i32x4_const_splat(0);
    for (; i + 4 <= n; i += 4)
    {
        off = bounds_off(off, pos + i, lo0);
        lo0 = wasm_f32x4_add(lo0, step4);
    }
    bool within = all_below_one(off);
    for (; i < n; ++i)
        within =
            within && bits_of(pos[i] - (lo + static_cast<t_sample>(Dir * i))) < one_bits;
    return within;
}

// true or false when the bounds decide whether the slice's points are first,
// first + dir, ... (first the pending point's neighbour, or a code far from
// every point), -1 when the converting check must: for expected points from 1
// to N - 1, and every lo below 2^22.
[[gnu::always_inline]] inline int consecutive_bounds(const t_sample *pos, int n,
                                                     long size, t_sample base,
                                                     int32_t first, int32_t dir)
{
    const int32_t last = first + dir * (n - 1);
    const uint32_t inside = static_cast<uint32_t>(size) - 1u;
    const t_sample lo = base + (static_cast<t_sample>(first) - t_sample(0.5));
    if (static_cast<uint32_t>(first) - 1u >= inside ||
        static_cast<uint32_t>(last) - 1u >= inside || !(lo < t_sample(4194240.0f)))
        return -1;
    return dir > 0 ? within_bounds<1>(pos, n, lo) : within_bounds<-1>(pos, n, lo);
}

// The same steps as the block pass, storing nothing: whether the slice's points
// run on consecutively from the pending point (points[-1]) in direction dir, +1
// or -1: points[i] = points[-1] + dir * (i + 1). Such a slice is a plain run of
// neighbours, written as consecutive words, which needs no points stored. (A
// code far from every point in points[-1], a wrap round the end, a stay, a skip
// or an unsettled position all fail the test.) The WebAssembly SIMD build's check
// where the one on bounds above does not decide; the other builds check on
// bounds only (runs_on(), below).
template <bool Wrap, bool Based>
[[gnu::always_inline]] inline bool consecutive_points(const t_sample *pos,
                                                      const int32_t *points, int n,
                                                      const Window &w, int32_t dir)
{
    using namespace lanes;
    const Floats base = splat(w.base);
    const Bound bound = bound_of(Wrap ? w.wrap_bits : w.one_bits);
    const Ints top = splat_int(w.size - 1);
    const Ints size = splat_int(w.size);
    const int32_t pending = points[-1];
    // The points a consecutive slice would have, a vector at a time.
    Ints expected = counting(pending + dir, dir);
    const Ints advance = splat_int(dir * width);
    Ints off = splat_int(0);
    int i = 0;
    const int whole = n - n % width;
#pragma GCC unroll 4
    for (; i < whole; i += width)
    {
        const Ints k = lane_points<Wrap, Based>(pos + i, base, bound, top, size);
        off = bits_or(off, bits_xor(k, expected));
        expected = add(expected, advance);
    }
    bool consecutive = all_zero(off);
    for (; i < n; ++i)
    {
        const int32_t k = settle<Wrap>(pos[i], w);
        consecutive = consecutive && static_cast<int64_t>(k) ==
                                         static_cast<int64_t>(pending) +
                                             static_cast<int64_t>(dir) * (int64_t{i} + 1);
    }
    return consecutive;
}
#endif

#if !SCRIVEL_LANES_WASM_SIMD
// The consecutive check, on bounds: whether sample i of the slice lands on the
// point e_i = first + dir * i, for every i. The caller has made sure that every
// e_i lies inside the table and below Sample::exact_halves (inside_exact()),
// and that neither end of the slice is negative (ends_on_points()). With
// lo_i = (first - 0.5) + dir * i (exact there, as is each step of it), sample i
// lands on e_i when q_i lies in [lo_i, lo_i + 1), and the check takes it when
// d = fl(q_i - lo_i) lies in [+0, 1). Rounding is monotonic and 0 and 1 are
// samples: d >= +0 only when q_i >= lo_i, and d < 1 only when q_i - lo_i < 1,
// so no position is taken that lands elsewhere. Nor is one refused that lands
// there, where q_i - lo_i is exact: for every point but 0 (by Sterbenz's lemma,
// or as a multiple of q's ulp). For point 0 the largest sample below 0.5 gives
// a tie that rounds to 1.0: the one position refused, which the exact rule then
// takes (tests/unit/kernel_rounding_tests.cpp sweeps whole binades and the
// edges of every binade, bench/bounds_check all 2^32 floats). In bits: d's, as
// unsigned, are below those of 1.0, as a negative d (-0.0 too), a NaN or an
// infinity's are not. The bits are folded over four independent chains
// (lanes.h: an unsigned maximum, or a saturating subtraction and an or) and
// tested once.
//
// q_i = p_i - base is exact wherever it can pass: base is 0, or a multiple of
// the table length at or above it, and a passing p lies within [base - 0.5,
// base + N), within a factor of two of base; elsewhere q rounds to no passing
// value either, by monotonicity. With every e_i inside the table, no wrap can
// make a position pass that lands elsewhere, nor a passing one land elsewhere.
// Point 0's bounds also hold -0.5 <= q < 0, which is point 0 beyond a base but
// a lifted head without one: that is the sign test on the slice's ends
// (ends_on_points()), the only samples that can expect point 0. (Bounds, not
// differences: p[i] - p[0] == i would take 0.49999997 and 63.5, whose
// difference rounds to 63, for points 0 and 63, though 63.5 is point 64.)

// The bounds' offsets from the first one, lane by lane, for a head going up
// and one going down: a round of four vectors, then the step of a round and of
// one vector, each in every lane. (Loaded, not worked out from dir each slice.)
struct RunOffsets
{
    static constexpr int round = 4 * lanes::width; // four chains of a vector each
    t_sample lanes[2][round + 2 * lanes::width];
};

constexpr RunOffsets run_offsets_of()
{
    RunOffsets o{};
    for (int d = 0; d < 2; ++d)
    {
        const t_sample dir = d == 0 ? 1 : -1;
        for (int i = 0; i < RunOffsets::round; ++i)
            o.lanes[d][i] = dir * static_cast<t_sample>(i);
        for (int l = 0; l < lanes::width; ++l)
        {
            o.lanes[d][RunOffsets::round + l] = dir * RunOffsets::round;
            o.lanes[d][RunOffsets::round + lanes::width + l] = dir * lanes::width;
        }
    }
    return o;
}

alignas(16) inline constexpr RunOffsets run_offsets = run_offsets_of();

// One vector's share of the check: the bits of d = (p - base) - lo, as lanes.h
// keeps them for the fold.
template <bool Based>
[[gnu::always_inline]] inline lanes::Excess
excess_of(const t_sample *pos, lanes::Floats shift, lanes::Floats lo)
{
    using namespace lanes;
    Floats q = load(pos);
    if constexpr (Based)
        q = minus(q, shift);
    return excess(minus(q, lo));
}

template <bool Based>
[[gnu::always_inline]] inline bool runs_on(const t_sample *pos, int n, t_sample base,
                                           long first, int32_t dir)
{
    using namespace lanes;
    constexpr int round = RunOffsets::round;
    const t_sample *const offsets = run_offsets.lanes[dir > 0 ? 0 : 1];
    const t_sample low = static_cast<t_sample>(first) - t_sample(0.5);
    const Floats shift = splat(base);
    const Floats advance = load(offsets + round);
    Floats lo0 = plus(splat(low), load(offsets));
    Floats lo1 = plus(splat(low), load(offsets + width));
    Floats lo2 = plus(splat(low), load(offsets + 2 * width));
    Floats lo3 = plus(splat(low), load(offsets + 3 * width));
    Excess e0 = no_excess(), e1 = no_excess(), e2 = no_excess(), e3 = no_excess();
    const auto d = [&](int at, Floats lo)
    { return excess_of<Based>(pos + at, shift, lo); };
    int i = 0;
    for (; i + round <= n; i += round)
    {
        e0 = fold(e0, d(i, lo0));
        e1 = fold(e1, d(i + width, lo1));
        e2 = fold(e2, d(i + 2 * width, lo2));
        e3 = fold(e3, d(i + 3 * width, lo3));
        lo0 = plus(lo0, advance);
        lo1 = plus(lo1, advance);
        lo2 = plus(lo2, advance);
        lo3 = plus(lo3, advance);
#if defined(__GNUC__) && (SCRIVEL_LANES_SSE2 || SCRIVEL_LANES_SSE2_DOUBLE)
        // A round at a time: GCC would otherwise load the next rounds' positions
        // early and, with SSE2's sixteen registers, spill (three instructions a
        // block more).
        __asm__("" : "+x"(e0), "+x"(e1), "+x"(e2), "+x"(e3));
#endif
    }
    // A slice of any length: whole vectors on chain 0, then single samples.
    for (; i + width <= n; i += width)
    {
        e0 = fold(e0, d(i, lo0));
        lo0 = plus(lo0, load(offsets + round + width));
    }
    bool below = below_one(fold(fold(e0, e1), fold(e2, e3)));
    for (; i < n; ++i)
    {
        const t_sample lo = low + static_cast<t_sample>(dir) * static_cast<t_sample>(i);
        const t_sample q = Based ? pos[i] - base : pos[i];
        below = below && bits_of(static_cast<t_sample>(q - lo)) < bits_of(t_sample(1));
    }
    return below;
}
#endif

// Whether a slice may run on at all: neither end lifts the head. (The check on
// bounds takes the rest; this is the one case its bounds would let through: a
// position in (-0.5, 0) lies within point 0's bounds. Only an end can expect
// point 0: the last sample of a head going down onto it, or the first of one
// going up round the end. A NaN end fails the check itself.)
[[gnu::always_inline]] inline bool ends_on_points(const t_sample *pos, int n)
{
    const t_sample low = pos[n - 1] < pos[0] ? pos[n - 1] : pos[0];
    return !(low < 0);
}

// Whether the points the slice's e_i would be (first, first + dir, ..., all
// n of them) lie inside the table and below Sample::exact_halves: the check's
// bounds are exact, and it can neither pass a slice beyond the end nor one that
// wraps.
[[gnu::always_inline]] inline bool inside_exact(long size, long first, long n,
                                                int32_t dir)
{
    // (With both inside the table, first | last is below a power of two
    // exactly when both are.)
    static_assert(
        (Sample<t_sample>::exact_halves & (Sample<t_sample>::exact_halves - 1)) == 0 ||
            Sample<t_sample>::exact_halves == std::numeric_limits<long>::max(),
        "a power of two, or no limit");
    const long last = first + dir * (n - 1);
    return static_cast<unsigned long>(first) < static_cast<unsigned long>(size) &&
           static_cast<unsigned long>(last) < static_cast<unsigned long>(size) &&
           (first | last) < Sample<t_sample>::exact_halves;
}

// The check for a slice of a head inside the table, with no window aimed:
// whether its points are first, first + dir, ... (each inside the table), for
// a slice neither of whose ends is negative (ends_on_points()).
[[gnu::always_inline]] inline bool runs_on_inside(const t_sample *pos, int n, long size,
                                                  long first, int32_t dir)
{
#if SCRIVEL_LANES_WASM_SIMD
    const int decided =
        consecutive_bounds(pos, n, size, 0, static_cast<int32_t>(first), dir);
    if (decided >= 0)
        return decided != 0;
    const Window w = window_for(size);
    const int32_t before[1] = {static_cast<int32_t>(first - dir)};
    return consecutive_points<false, false>(pos, before + 1, n, w, dir);
#else
    return inside_exact(size, first, n, dir) && runs_on<false>(pos, n, 0, first, dir);
#endif
}

#if SCRIVEL_LANES_WASM_SIMD
// The check for the usual block's slice, of a head inside the table or beyond
// its end, with no window aimed: whether its points are first, first + dir,
// ... The base such a head has is the whole number at or below p[0] - (first -
// 0.5) (exact for a slice that runs on, as both are multiples of p[0]'s ulp and
// the difference is no larger than p[0]); any other slice gets a base that the
// check tells apart, as long as it is a multiple of N.
[[gnu::always_inline]] inline bool consecutive_from(const t_sample *pos, int n, long size,
                                                    long first, int32_t dir)
{
    const t_sample from = pos[0] - (static_cast<t_sample>(first) - t_sample(0.5));
    if (!(from >= 0 && from < t_sample(4194304.0f)))
        return false;
    const int32_t base = static_cast<int32_t>(from);
    if (base == 0)
        return runs_on_inside(pos, n, size, first, dir);
    // (Only a head beyond the end pays for the division.)
    return static_cast<uint32_t>(base) % static_cast<uint32_t>(size) == 0 &&
           consecutive_bounds(pos, n, size, static_cast<t_sample>(base),
                              static_cast<int32_t>(first), dir) > 0;
}
#endif

// The pass for where place_window() put the window: at 0 (no subtraction) or
// beyond the end, in one table length or wrapping once.
[[gnu::always_inline]] inline void block_pass(const t_sample *pos, int32_t *points, int n,
                                              const Window &w, bool wrap)
{
    if (w.base == 0)
    {
        if (wrap)
            to_points<true, false>(pos, points, n, w);
        else
            to_points<false, false>(pos, points, n, w);
    }
    else if (wrap)
        to_points<true, true>(pos, points, n, w);
    else
        to_points<false, true>(pos, points, n, w);
}

// The same for a slice of a head beyond the end, q = p - base for the window's
// base (base_below()).
[[gnu::always_inline]] inline bool runs_on_beyond(const t_sample *pos, int n, long size,
                                                  t_sample base, long first, int32_t dir)
{
#if SCRIVEL_LANES_WASM_SIMD
    Window w = window_for(size);
    w.base = base;
    const int32_t before[1] = {static_cast<int32_t>(first - dir)};
    return consecutive_points<false, true>(pos, before + 1, n, w, dir);
#else
    return inside_exact(size, first, n, dir) && runs_on<true>(pos, n, base, first, dir);
#endif
}

// The check, for the same windows: whether the slice's points are points[-1] +
// dir, points[-1] + 2 dir, ... (the one before the first, round the end if need
// be, is in points[-1]).
[[gnu::always_inline]] inline bool consecutive_pass(const t_sample *pos,
                                                    const int32_t *points, int n,
                                                    const Window &w, bool wrap,
                                                    int32_t dir)
{
#if SCRIVEL_LANES_WASM_SIMD
    const int decided = consecutive_bounds(pos, n, w.size, w.base, points[-1] + dir, dir);
    if (decided >= 0)
        return decided != 0;
    if (w.base == 0)
        return wrap ? consecutive_points<true, false>(pos, points, n, w, dir)
                    : consecutive_points<false, false>(pos, points, n, w, dir);
    return wrap ? consecutive_points<true, true>(pos, points, n, w, dir)
                : consecutive_points<false, true>(pos, points, n, w, dir);
#else
    (void)wrap; // every point the check accepts is inside the table
    const long first = long{points[-1]} + dir;
    if (!inside_exact(w.size, first, n, dir) || !ends_on_points(pos, n))
        return false;
    return w.base == 0 ? runs_on<false>(pos, n, 0, first, dir)
                       : runs_on<true>(pos, n, w.base, first, dir);
#endif
}

} // namespace scrivel
