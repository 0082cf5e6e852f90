// The block pass against the plain model's rounding: every point it settles must
// be the exact one, in the SIMD lanes and in the scalar tail, for heads inside the
// table and beyond its end; and it must settle the ordinary positions itself.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "position.h"
#include "reference.h"

namespace
{

using scrivel::needs_locate;

t_float next_up(t_float f)
{
    return std::nextafter(f, static_cast<t_float>(INFINITY));
}

t_float next_down(t_float f)
{
    return std::nextafter(f, static_cast<t_float>(-INFINITY));
}

// Positions where a float-only rounding could go wrong: just below and at every
// half, across the binades where the ulp passes 0.5 and 1, near the window's
// edges, at the end of the int32 range, and the special values; in double,
// the same for doubles, up to the largest.
std::vector<t_float> edge_positions(long size)
{
    std::vector<t_float> p = {
        0.0f,        -0.0f,         0.49999997f,   0.5f,          0.50000006f,
        1.5f,        2.5f,          -0.1f,         -0.5f,         -1.0f,
        NAN,         INFINITY,      -INFINITY,     FLT_MAX,       1e-40f,
        8388607.5f,  8388608.0f,    8388609.0f,    16777215.0f,   16777216.0f,
        16777218.0f, 2147483520.0f, 2147483648.0f, 4294967296.0f, 1e10f};
#if PD_FLOATSIZE == 64
    p.insert(p.end(), {0.49999999999999994, 0.5000000000000001, 2.4999999999999996,
                       2147483647.5, 2147483646.5, 4503599627370495.5, 9007199254740992.0,
                       1099511627783.0, 1e200, 1e300, DBL_MAX, 4.9e-324});
#endif
    const t_float end = static_cast<t_float>(size);
    for (t_float edge : {end, 2 * end, 3 * end, 5 * end})
        for (t_float d : {-1.0f, -0.5f, 0.0f, 0.5f, 1.0f})
        {
            const t_float pos = edge + d;
            p.insert(p.end(), {next_down(pos), pos, next_up(pos)});
        }
    return p;
}

// Runs the pass over the positions in slices of `len` (SIMD lanes and a tail),
// each aimed at its first position, and checks every point against the model.
void check_pass(long size, const std::vector<t_float> &p, int len, bool wrap, bool check)
{
    std::vector<int32_t> buffer(static_cast<size_t>(len) + 2);
    int32_t *points = buffer.data() + 1;
    for (size_t at = 0; at < p.size(); at += static_cast<size_t>(len))
    {
        const int n = static_cast<int>(std::min(p.size() - at, static_cast<size_t>(len)));
        scrivel::Window window = scrivel::window_for(size);
        scrivel::place_window(window, p[at], p[at + static_cast<size_t>(n) - 1]);
        points[-1] = -(1 << 30);
        scrivel::block_pass(&p[at], points, n, window, wrap);
        if (check && points[0] >= 0)
        {
            // The checking pass (which stores nothing) against the points stored,
            // from the point before the slice, in both directions.
            for (int32_t dir : {1, -1})
            {
                points[-1] = points[0] - dir;
                bool want = true;
                for (int i = 0; i < n; ++i)
                    want =
                        want && int64_t{points[i]} == int64_t{points[-1]} + dir * (i + 1);
                const bool got =
                    scrivel::consecutive_pass(&p[at], points, n, window, wrap, dir);
                ASSERT_EQ(got, want) << "slice at " << at << " dir " << dir;
            }
        }
        for (int i = 0; i < n; ++i)
        {
            const t_float pos = p[at + static_cast<size_t>(i)];
            if (points[i] == needs_locate)
                continue;
            SCOPED_TRACE(testing::Message()
                         << "p=" << pos << " N=" << size << " base=" << window.base
                         << " wrap=" << wrap << " lane=" << i);
            ASSERT_TRUE(pos >= 0 && pos <= std::numeric_limits<t_float>::max());
            ASSERT_EQ(points[i], reference::point_of(pos, size));
        }
    }
}

TEST(BlockPass, SettlesOnlyExactPointsAtTheEdges)
{
    for (long size : {1L, 2L, 3L, 7L, 64L, 1000L, 1024L, 48000L, 1048576L, 4194304L,
                      4194305L, 16777216L, 16777219L})
        for (bool wrap : {false, true})
            for (int len : {1, 3, 4, 7, 64})
                check_pass(size, edge_positions(size), len, wrap, len == 64);
}

TEST(BlockPass, SettlesOnlyExactPointsForMovingHeads)
{
    std::mt19937 rng(4321);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (long size : {5L, 100L, 1024L, 65536L, 1048576L})
        for (double speed : {0.1, 0.25, 1.0 / 3, 1.0, -1.0, 3.7, 64.0})
            for (double start : {0.0, 0.5, 3.0, 1000.0})
            {
                std::vector<t_float> p;
                double pos = start * static_cast<double>(size) + unit(rng);
                // A head going down off the start goes on below 0, as a lifted
                // head's positions do.
                for (int i = 0; i < 640; ++i, pos += speed)
                    p.push_back(static_cast<t_float>(pos));
                for (bool wrap : {false, true})
                    check_pass(size, p, 64, wrap, std::fabs(speed) == 1.0);
            }
}

TEST(BlockPass, LeavesNoOrdinaryPositionToTheExactRule)
{
    // A head inside the table, and one wrapped past its end, are the fast path:
    // the pass must settle all of their positions itself.
    const long size = 1024;
    std::vector<t_float> inside, beyond;
    for (int i = 0; i < 64; ++i)
    {
        inside.push_back(500.3f + 0.25f * static_cast<t_float>(i));
        beyond.push_back(3000.7f + static_cast<t_float>(i));
    }
    int32_t buffer[66];
    int32_t *points = buffer + 1;
    for (const auto *p : {&inside, &beyond})
    {
        scrivel::Window window = scrivel::window_for(size);
        const bool wrap = scrivel::place_window(window, p->front(), p->back());
        scrivel::block_pass(p->data(), points, 64, window, wrap);
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(points[i], reference::point_of((*p)[static_cast<size_t>(i)], size));
    }
}

TEST(BlockPass, ReportsAConsecutiveSliceExactly)
{
    struct Case
    {
        const char *name;
        std::vector<t_float> p;
        int32_t pending, dir;
        bool consecutive;
    };
    std::vector<t_float> up, down, stay, skip, round_end, to_and_fro, first_jumps,
        last_jumps, into_lift, onto_half_lift, ties_up, ties_down;
    for (int i = 0; i < 9; ++i)
    {
        // Down one point a sample, the eighth sample just below 0 or at -0.5:
        // those lift the head, and point 0 is never reached.
        into_lift.push_back(6.75f - static_cast<t_float>(i));
        onto_half_lift.push_back(6.5f - static_cast<t_float>(i));
        // Ties, k + 0.5, which are point k + 1.
        ties_up.push_back(10.5f + static_cast<t_float>(i));
        ties_down.push_back(40.5f - static_cast<t_float>(i));
        up.push_back(10.2f + static_cast<t_float>(i));
        down.push_back(40.0f - static_cast<t_float>(i));
        stay.push_back(20.0f + static_cast<t_float>(i < 5 ? i : i - 1));
        skip.push_back(20.0f + static_cast<t_float>(i < 5 ? i : i + 1));
        round_end.push_back(static_cast<t_float>((60 + i) % 64));
        to_and_fro.push_back(static_cast<t_float>(30 + i % 2));
        first_jumps.push_back(i == 0 ? 50.0f : up.back());
        last_jumps.push_back(i == 7 ? 50.0f : up.back());
    }
    const std::vector<Case> cases = {
        {"up from the pending point", up, 9, 1, true},
        {"down from the pending point", down, 41, -1, true},
        {"up, guessed down", up, 9, -1, false},
        {"the pending point is not the one before", up, 12, 1, false},
        {"no run pending", up, -(1 << 30), 1, false},
        {"a stay", stay, 19, 1, false},
        {"a skipped point", skip, 19, 1, false},
        {"round the end", round_end, 59, 1, false},
        {"to and fro between neighbours", to_and_fro, 31, 1, false},
        {"a jump at the first sample only", first_jumps, 9, 1, false},
        {"a jump at the eighth sample only", last_jumps, 9, 1, false},
        {"down into a lift just below 0", into_lift, 8, -1, false},
        {"down into a lift at -0.5", onto_half_lift, 8, -1, false},
        {"ties up", ties_up, 10, 1, true},
        {"ties up, taken a point low", ties_up, 9, 1, false},
        {"ties down", ties_down, 42, -1, true},
        {"ties down, taken a point low", ties_down, 41, -1, false},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        for (int len : {8, 9}) // SIMD lanes only, and with a scalar tail
        {
            int32_t buffer[11];
            int32_t *points = buffer + 1;
            points[-1] = c.pending;
            scrivel::Window window = scrivel::window_for(64);
            scrivel::place_window(window, c.p[0], c.p[static_cast<size_t>(len) - 1]);
            const bool got =
                scrivel::consecutive_pass(c.p.data(), points, len, window, true, c.dir);
            EXPECT_EQ(got, c.consecutive) << "len " << len;
        }
    }
}

// Slices a point a sample at the edges of a check on bounds: ties, the largest
// position below a tie, point 0 (a lift just below it, a rounding just below
// 0.5), the window's base, the end of the table, tables beyond 2^22 points and
// positions beyond 2^23, and values that are no position. Each case is its
// positions around the line last + dir * (i - (len - 1)), landing on the points
// around last_point + dir * (i - (len - 1)), with a few samples replaced (index
// from the start, or from the end when negative), at lengths that take a vector
// a round, four a round, and the remainder.
TEST(BlockPass, ReportsAConsecutiveSliceExactlyAtTheEdgesOfItsBounds)
{
    struct Case
    {
        const char *name;
        long size;
        t_float last;
        int32_t last_point, dir;
        std::vector<std::pair<int, t_float>> replaced;
        bool consecutive;
        // A check may leave such a slice to the block pass (which gives it the
        // same points): one that converts the positions, a sample of point 0
        // with its sign bit set; one on bounds, point 0's largest float below
        // 0.5 (where q - lo rounds to 1) and points from 2^22 on (where the
        // bounds may not be floats).
        bool may_decline = false;
    };
    const t_float below = next_down(0.5f);
    const std::vector<Case> cases = {
        {"down onto point 0", 64, 0.2f, 0, -1, {}, true},
        {"down onto point 0 just below 0.5", 64, 0.2f, 0, -1, {{-1, below}}, true, true},
        {"down onto point 0 at -0.0", 64, 0.2f, 0, -1, {{-1, -0.0f}}, true, true},
        {"down into a lift just below 0", 64, 0.2f, 0, -1, {{-1, -0.25f}}, false},
        {"down into a lift at -0.5", 64, 0.2f, 0, -1, {{-1, -0.5f}}, false},
        {"beyond the end, down onto its base", 64, 64.2f, 0, -1, {}, true},
        {"beyond the end, just below the base",
         64,
         64.2f,
         0,
         -1,
         {{-1, 63.75f}},
         true,
         true},
        {"beyond the end, just below 0.5 above the base",
         64,
         64.2f,
         0,
         -1,
         {{-1, next_down(64.5f)}},
         true},
        {"beyond the end, a tie above the base", 64, 64.2f, 0, -1, {{-1, 64.5f}}, false},
        {"ties up", 1024, 70.5f, 71, 1, {}, true},
        {"just below a tie", 1024, 70.5f, 71, 1, {{-1, next_down(71.5f)}}, true},
        {"a tie where the point below is expected",
         1024,
         70.5f,
         71,
         1,
         {{-1, 71.5f}},
         false},
        {"just below a tie, taken a point high",
         1024,
         70.5f,
         71,
         1,
         {{-1, next_down(70.5f)}},
         false},
        {"up to the last point", 64, 63.2f, 63, 1, {}, true},
        {"up past the last point onto 0", 64, 63.2f, 63, 1, {{-1, 63.5f}}, false},
        {"ends a point a sample apart, the first not (differences round)",
         64,
         70.0f,
         70,
         1,
         {{0, next_down(1.5f)}, {-1, 70.5f}},
         false},
        {"a NaN in the middle", 64, 40.0f, 40, 1, {{3, NAN}}, false},
        {"+inf in the middle", 64, 40.0f, 40, 1, {{3, INFINITY}}, false},
        {"-inf in the middle", 64, 40.0f, 40, 1, {{-4, -INFINITY}}, false},
        {"-0.0 in the middle", 64, 40.0f, 40, 1, {{-4, -0.0f}}, false},
        {"at the top of a table of 2^22", 4194304, 4194303.25f, 4194303, 1, {}, true},
        {"a tie at the top of a table of 2^22",
         4194304,
         4194302.5f,
         4194303,
         1,
         {},
         true},
        // (Floats are quarters below 2^22, halves above.)
        {"beyond the end, the base just below 2^22",
         1024,
         4193280.0f + 1000.25f,
         1000,
         1,
         {},
         true},
        {"beyond the end, ties, the base just below 2^22",
         1024,
         4193280.0f + 1000.5f,
         1001,
         1,
         {},
         true},
        {"beyond the end, the base at 2^22", 1024, 4194304.0f + 100.5f, 101, 1, {}, true},
        {"beyond 2^23, up", 8388672, 8388612.0f, 8388612, 1, {}, true, true},
        {"beyond 2^23, down", 8388672, 8388600.0f, 8388600, -1, {}, true, true},
        {"beyond 2^23, a point below", 8388672, 8388612.0f, 8388613, 1, {}, false},
        {"beyond 2^23, a point below, down", 8388672, 8388600.0f, 8388601, -1, {}, false},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        for (int len : {9, 21, 64})
        {
            std::vector<t_float> p;
            for (int i = 0; i < len; ++i)
                p.push_back(c.last + static_cast<t_float>(c.dir * (i - (len - 1))));
            for (const auto &[at, value] : c.replaced)
                p[static_cast<size_t>(at >= 0 ? at : len + at)] = value;
            std::vector<int32_t> buffer(static_cast<size_t>(len) + 2);
            int32_t *points = buffer.data() + 1;
            points[-1] = c.last_point - c.dir * len;
            // The data against the model: every sample on its point.
            bool want = true;
            for (int i = 0; i < len; ++i)
            {
                const t_float at = p[static_cast<size_t>(i)];
                want = want && at >= 0 && at <= std::numeric_limits<t_float>::max() &&
                       reference::point_of(at, c.size) ==
                           int64_t{points[-1]} + int64_t{c.dir} * (i + 1);
            }
            ASSERT_EQ(want, c.consecutive) << "len " << len << " (the case itself)";
            scrivel::Window window = scrivel::window_for(c.size);
            const bool wrap = scrivel::place_window(window, p.front(), p.back());
            const bool got =
                scrivel::consecutive_pass(p.data(), points, len, window, wrap, c.dir);
            if (!(c.may_decline && !got))
                EXPECT_EQ(got, c.consecutive) << "len " << len;
        }
    }
}

#if SCRIVEL_LANES_WASM_SIMD
// The WebAssembly SIMD check on bounds against the rounding rule, one float at a
// time at each lane of a round of 32 (its test's span), the round's other
// positions on their own points: whole binades around point 1's bounds and the
// first and last floats of every binade, either sign, the special values
// included. The points lie from 1 up (point 0 takes the converting check by
// design) in a table of 2^23; the last two are the converting check's too, as
// their bounds reach 2^22 - 64.
bool wasm_bounds_take(t_sample q, long e, int32_t dir, int at)
{
    constexpr int round = 32;
    // q's lane, moved where every point of the round stays 1 or more.
    if (dir > 0 && at > e - 1)
        at = static_cast<int>(e - 1);
    if (dir < 0 && at < round - e)
        at = static_cast<int>(round - e);
    t_sample pos[round];
    const long first = e - dir * at;
    for (int i = 0; i < round; ++i)
        pos[i] = static_cast<t_sample>(first + dir * i);
    pos[at] = q;
    const int32_t points[2] = {static_cast<int32_t>(first - dir), 0};
    return scrivel::consecutive_pass(pos, points + 1, round,
                                     scrivel::window_for(1L << 23), false, dir);
}

::testing::AssertionResult wasm_bounds_agree(long e, int32_t dir, uint64_t first,
                                             uint64_t last)
{
    for (uint64_t u = first; u < last; ++u)
    {
        uint32_t bits = static_cast<uint32_t>(u);
        t_sample q;
        std::memcpy(&q, &bits, sizeof q);
        const double x = q;
        const bool lands =
            x >= static_cast<double>(e) - 0.5 && x < static_cast<double>(e) + 0.5;
        if (wasm_bounds_take(q, e, dir, static_cast<int>(u % 32)) != lands)
            return ::testing::AssertionFailure()
                   << "point " << e << " dir " << dir << ": the float " << q << " (bits "
                   << bits << ")" << (lands ? " refused" : " taken");
    }
    return ::testing::AssertionSuccess();
}

TEST(BlockPass, TheWebAssemblyBoundsTakeThePositionsOfTheirPointAndNoOther)
{
    for (const auto &[e, dir, from] : {std::tuple<long, int32_t, float>{1, 1, 0.5f},
                                       {1, -1, 1.0f},
                                       {(1L << 22) - 65, 1, 2097152.0f}})
    {
        uint32_t lo;
        std::memcpy(&lo, &from, sizeof lo);
        EXPECT_TRUE(wasm_bounds_agree(e, dir, lo, lo + (1u << 23)));
    }
    for (const long e : {1L, 2L, 1000L, (1L << 21) + 1, (1L << 22) - 65, (1L << 22) - 1})
        for (const int32_t dir : {1, -1})
            for (uint64_t binade = 0; binade < 512; ++binade)
            {
                const uint64_t lo = binade << 23, hi = (binade + 1) << 23;
                ASSERT_TRUE(wasm_bounds_agree(e, dir, lo, lo + 256));
                ASSERT_TRUE(wasm_bounds_agree(e, dir, hi - 256, hi));
            }
}
#endif

} // namespace
