// In single precision the block pass rounds with one addition and a
// truncation: trunc(q + 0.49999997f) must be floor(q + 0.5), computed in double,
// for every float 0 <= q < 2^31. Whole binades where the ulp is below, at and
// above one half, and the first and last floats of every binade, through the
// vector operations themselves (lanes.h); the loop over all 1.3 billion floats
// is bench/rounding_check. In double (Pd64) the pass takes the exact rule: the
// ties and the doubles either side of them, in every binade below 2^31,
// against the model's integer arithmetic. Then the check that a slice runs on
// one point a sample (position.h, runs_on()), which compares each position with
// its expected point's bounds instead: the same sweeps in single precision, the
// ties and their neighbours in double, for expected points from 0 to the last
// one it takes.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "bits.h"
#include "bounds_sweep.h"
#include "lanes.h"
#include "reference.h"
#include "rounding_sweep.h"

namespace
{

#if PD_FLOATSIZE == 32

// The floats with bits [first, last), a vector at a time, against the double
// rule; returns the first mismatch's bits, or 0 when there is none.
uint32_t first_mismatch(uint32_t first, uint32_t last)
{
    uint32_t mismatch = 0;
    harness::sweep_rounding(
        first, last,
        [&](float q, int32_t point)
        {
            if (point == static_cast<int32_t>(std::floor(static_cast<double>(q) + 0.5)))
                return true;
            mismatch = scrivel::bits_of(q);
            return false;
        });
    return mismatch;
}

TEST(Rounding, AdditionOfTheFloatBelowOneHalfRoundsLikeTheDoubleRule)
{
    // 0.25 ... 1 holds 0.49999997 and 0.5 themselves; 2^22 ... 2^24 is where the
    // ulp passes one half and one; 2^30 ... 2^31 ends the range.
    for (const int e : {-2, -1, 22, 23, 30})
    {
        const uint32_t lo = scrivel::bits_of(std::ldexp(1.0f, e));
        const uint32_t hi = scrivel::bits_of(std::ldexp(1.0f, e + 1));
        EXPECT_EQ(first_mismatch(lo, hi), 0u) << "binade 2^" << e;
    }
    // Zero, the subnormals' edges, and 4096 floats at each end of every binade
    // below 2^31.
    EXPECT_EQ(first_mismatch(0, 4096), 0u);
    for (uint32_t exponent = 1; exponent < 158; ++exponent)
    {
        const uint32_t lo = exponent << 23, hi = (exponent + 1) << 23;
        EXPECT_EQ(first_mismatch(lo, lo + 4096), 0u) << "start of exponent " << exponent;
        EXPECT_EQ(first_mismatch(hi - 4096, hi), 0u) << "end of exponent " << exponent;
    }
}

TEST(Rounding, PlainOneHalfWouldFail)
{
    // Why not 0.5f: 0.49999997 + 0.5 rounds up to 1, and from 2^23 to 2^24 an
    // odd q + 0.5 is a tie that rounds to the even q + 1.
    for (const float q : {0.49999997f, 8388609.0f, 16777215.0f})
    {
        const double exact = std::floor(static_cast<double>(q) + 0.5);
        EXPECT_NE(static_cast<double>(static_cast<int32_t>(q + 0.5f)), exact) << q;
        EXPECT_EQ(static_cast<double>(static_cast<int32_t>(q + scrivel::below_half)),
                  exact)
            << q;
    }
}

TEST(Rounding, MarkedLanesComeOutAsTheMarker)
{
    using namespace scrivel::lanes;
    // Read through volatile, as the kernel reads run-time streams: the compiler
    // must not fold the conversion of a known NaN, which it may do its own way.
    const volatile float given[4] = {NAN, 3e9f, 1.4f, -1.0f};
    float q[4];
    for (int l = 0; l < 4; ++l)
        q[l] = given[l];
    volatile int32_t all_ones = -1;
    for (int at = 0; at < 4; at += width)
    {
        int32_t got[width];
        store(got, nearest(load(q + at), splat_int(all_ones)));
        for (int l = 0; l < width; ++l)
            EXPECT_EQ(got[l], scrivel::needs_locate) << q[at + l];
    }
}

#else

TEST(Rounding, TiesGoUpAndTheDoublesBesideThemGoToTheirNearestPoint)
{
    using namespace scrivel::lanes;
    const Ints unmarked = splat_int(0);
    const auto through_lanes = [&](double q)
    {
        double in[width];
        int32_t got[width];
        for (int l = 0; l < width; ++l)
            in[l] = q;
        store(got, nearest(load(in), unmarked));
        return got[0];
    };
    // clang-format off
    std::vector<double> qs = {0.0, 0.49999999999999994, 0.5, 0.5000000000000001,
                              2147483647.4999998, 2147483646.5, 1e-300, 4.9e-324};
    // clang-format on
    // The half-way points k + 0.5 of each binade below 2^31 (of its first and
    // last whole numbers) and the doubles either side of each.
    for (int e = 0; e < 31; ++e)
        for (const double k : {std::ldexp(1.0, e), std::ldexp(1.0, e + 1) - 2.0})
        {
            const double tie = k + 0.5;
            qs.insert(qs.end(),
                      {std::nextafter(tie, 0.0), tie, std::nextafter(tie, 1e300), k,
                       std::nextafter(k, 1e300)});
        }
    const long far = 2147483647L; // no reduction below it
    for (const double q : qs)
    {
        if (q < 0 || q >= 2147483646.5)
            continue;
        SCOPED_TRACE(testing::Message() << std::hexfloat << q);
        const long want = reference::point_of(q, far);
        EXPECT_EQ(scrivel::nearest_point(q), want);
        EXPECT_EQ(through_lanes(q), want);
    }
}

TEST(Rounding, OneAdditionOfOneHalfWouldFail)
{
    // Why the exact rule: 0.49999999999999994 + 0.5 rounds to 1.
    const volatile double q = 0.49999999999999994;
    EXPECT_EQ(std::floor(q + 0.5), 1.0);
    EXPECT_EQ(scrivel::nearest_point(q), 0);
}

#endif

#if !SCRIVEL_LANES_WASM_SIMD

// Expected points where the check's bounds could go wrong: point 0 (a bound at
// -0.5), the smallest ones, a common one, and the last ones below
// Sample::exact_halves, where the bounds' ulp is an eighth and a quarter.
const long expected_points[] = {0, 1, 2, 1000, (1L << 21) + 1, (1L << 22) - 1};

#if PD_FLOATSIZE == 32

// The floats with bits [first, last) against the bounds of point e; the first
// disagreement's bits, or none.
::testing::AssertionResult bounds_agree(long e, int32_t dir, uint64_t first,
                                        uint64_t last)
{
    uint32_t wrong = 0;
    bool took = false;
    const bool all =
        harness::sweep_bounds(e, dir, first, last,
                              [&](float q, bool passed)
                              {
                                  if (passed == harness::bounds_take_expected(q, e))
                                      return true;
                                  wrong = scrivel::bits_of(q);
                                  took = passed;
                                  return false;
                              });
    if (all)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "point " << e << " dir " << dir << ": float 0x" << std::hex << wrong
           << (took ? " taken" : " refused");
}

TEST(ConsecutiveBounds, TakeThePositionsOfTheirPointAndNoOther)
{
    // Whole binades around the bounds of 1 (0.5 and 1.5), of 0 from below (-0.5)
    // and of the last point taken (2^22 - 1.5 and 2^22 - 0.5).
    const struct
    {
        long e;
        int32_t dir;
        float from;
    } whole[] = {
        {1, 1, 0.5f}, {1, -1, 1.0f}, {0, -1, -0.5f}, {(1L << 22) - 1, 1, 2097152.0f}};
    for (const auto &w : whole)
    {
        const uint32_t lo = scrivel::bits_of(w.from);
        EXPECT_TRUE(bounds_agree(w.e, w.dir, lo, lo + (1u << 23)));
    }
    // The first and last 256 floats of every binade, either sign, the
    // subnormals, zeros, infinities and NaNs included, for every point and
    // direction.
    for (const long e : expected_points)
        for (const int32_t dir : {1, -1})
            for (uint64_t binade = 0; binade < 512; ++binade)
            {
                const uint64_t lo = binade << 23, hi = (binade + 1) << 23;
                ASSERT_TRUE(bounds_agree(e, dir, lo, lo + 256));
                ASSERT_TRUE(bounds_agree(e, dir, hi - 256, hi));
            }
}

TEST(ConsecutiveBounds, OneHalfIsAPointsOwnAndOneAboveItIsNot)
{
    // The traps of a careless check: the upper bound itself (e + 0.5 is the next
    // point's), the float below the lower one, -0.0 for point 0, and positions
    // that differ by a rounded whole number from a passing one. The float below
    // the upper bound is taken, but for point 0, whose d = 0.49999997 + 0.5
    // rounds to 1.0: refused, it goes to the exact rule.
    for (const long e : expected_points)
    {
        const float lo = static_cast<float>(e) - 0.5f, hi = static_cast<float>(e) + 0.5f;
        for (int at = 0; at < scrivel::RunOffsets::round; ++at)
            for (const int32_t dir : {1, -1})
            {
                SCOPED_TRACE(testing::Message() << "point " << e << " lane " << at);
                EXPECT_TRUE(harness::bounds_take(lo, e, dir, at));
                EXPECT_EQ(harness::bounds_take(std::nextafter(hi, 0.0f), e, dir, at),
                          e != 0);
                EXPECT_FALSE(harness::bounds_take(hi, e, dir, at));
                EXPECT_FALSE(harness::bounds_take(std::nextafter(lo, -1.0f), e, dir, at));
                EXPECT_FALSE(harness::bounds_take(NAN, e, dir, at));
            }
    }
    EXPECT_TRUE(harness::bounds_take(-0.0f, 0, -1, 3));
    // 0.49999997 and 63.5 differ by 63 once rounded, but are points 0 and 64.
    EXPECT_FALSE(harness::bounds_take(63.5f, 63, 1, 0));
    EXPECT_TRUE(harness::bounds_take(64.0f, 64, 1, 0));
    EXPECT_TRUE(harness::bounds_take(0.4999999f, 0, 1, 0));
}

#else

TEST(ConsecutiveBounds, TakeTheTiesBelowThemAndTheirNeighbours)
{
    // In double the bounds e - 0.5 and e + 0.5 are exact for every point: the
    // bounds and the doubles either side of them, for every lane, every
    // expected point and up to the largest int32 ones, and the special values.
    // (As in single precision, 0.49999999999999994 is refused for point 0.)
    std::vector<long> points(std::begin(expected_points), std::end(expected_points));
    points.insert(points.end(), {(1L << 30) + 1, 2147483600L});
    for (const long e : points)
    {
        const double lo = static_cast<double>(e) - 0.5, hi = static_cast<double>(e) + 0.5;
        const double qs[] = {lo,
                             std::nextafter(lo, -1.0),
                             std::nextafter(lo, 1e300),
                             static_cast<double>(e),
                             hi,
                             std::nextafter(hi, 0.0),
                             std::nextafter(hi, 1e300),
                             -0.0,
                             0.0,
                             NAN,
                             -NAN,
                             INFINITY,
                             -INFINITY,
                             DBL_MAX,
                             4.9e-324};
        for (int at = 0; at < scrivel::RunOffsets::round; ++at)
            for (const int32_t dir : {1, -1})
                for (const double q : qs)
                    EXPECT_EQ(harness::bounds_take(q, e, dir, at),
                              harness::bounds_take_expected(q, e))
                        << std::hexfloat << q << " point " << e << " lane " << at;
    }
}

#endif
#endif

} // namespace
