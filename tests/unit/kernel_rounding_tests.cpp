// In single precision the block pass rounds with one addition and a
// truncation: trunc(q + 0.49999997f) must be floor(q + 0.5), computed in double,
// for every float 0 <= q < 2^31. Whole binades where the ulp is below, at and
// above one half, and the first and last floats of every binade, through the
// vector operations themselves (lanes.h); the loop over all 1.3 billion floats
// is bench/rounding_check. In double (Pd64) the pass takes the exact rule: the
// ties and the doubles either side of them, in every binade below 2^31,
// against the model's integer arithmetic.
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "bits.h"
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

} // namespace
