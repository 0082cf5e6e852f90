// Positions and states a patch should never produce but will: far beyond a long,
// NaN, infinities, subnormals, a pending point that no longer fits the table.
#include <cfloat>
#include <climits>
#include <cmath>
#include <vector>

#include "reference.h"
#include "rig.h"

using rig::same_bits;
using rig::Table;

namespace
{

constexpr long stop = -1;   // the position lifts the head
constexpr long ignore = -2; // the sample is skipped altogether

struct Landing
{
    const char *name;
    t_float p;
    long size;
    long point; // the point it addresses, or stop / ignore
};

// Points worked out with exact integer arithmetic on the sample's value: the
// nearest point, ties up, mod N.
const std::vector<Landing> landings = {
    {"largest float below 2^31", 2147483520.0f, 48000, 11520},
    {"2^31", 2147483648.0f, 48000, 11648},
    {"2^31 + 0.5 (is 2^31 as a float)", 2147483648.5f, 7, 2},
    {"2^31 + 256", 2147483904.0f, 65536, 256},
    {"2^32", 4294967296.0f, 100003, 38452},
    {"2^40", 1099511627776.0f, 48000, 11776},
    {"2^40 + 2^17", 1099511758848.0f, 100003, 74487},
    {"2^63", 9223372036854775808.0f, 7, 1},
    {"2^64", 18446744073709551616.0f, 48000, 15616},
    {"1e30", 1e30f, 100003, 83595},
    {"FLT_MAX", FLT_MAX, 48000, 13440},
    {"FLT_MAX, N = 1", FLT_MAX, 1, 0},
    {"2^23 - 0.5 rounds up", 8388607.5f, 7, 4},
    {"just below 2N", 15.499999f, 8, 7},
    {"2N - 0.5", 15.5f, 8, 0},
    {"smallest subnormal", 1e-45f, 7, 0},
    {"largest subnormal", FLT_MIN - 1e-45f, 7, 0},
    {"-0.0", -0.0f, 7, 0},
    {"negative subnormal", -1e-45f, 7, stop},
    {"-FLT_MAX", -FLT_MAX, 7, stop},
    {"-inf", -INFINITY, 7, stop},
    {"+inf", INFINITY, 7, ignore},
    {"NaN", NAN, 7, ignore},
    {"negative NaN", -NAN, 7, ignore},
    {"+inf, N = 48000", INFINITY, 48000, ignore},
#if PD_FLOATSIZE == 64
    // Pd64: positions a float cannot hold, worked out with exact rational
    // arithmetic on the double's value.
    {"the double below one half", 0.49999999999999994, 7, 0},
    {"the double above one half", 0.5000000000000001, 7, 1},
    {"a tie below 2^31", 2147483647.5, 48000, 11648},
    {"the double below that tie", 2147483647.4999998, 48000, 11647},
    {"2^31 + 0.5", 2147483648.5, 7, 3},
    {"2^40 + 7", 1099511627783.0, 48000, 11783},
    {"2^52 - 0.5, a tie where the ulp is one half", 4503599627370495.5, 1000, 496},
    {"2^53", 9007199254740992.0, 7, 4},
    {"2^53 + 2", 9007199254740994.0, 100003, 69590},
    {"1e16 + 2", 1.0000000000000002e16, 7, 6},
    {"1e200", 1e200, 48000, 40448},
    {"1e300", 1e300, 48000, 44160},
    {"1e300, N = 100003", 1e300, 100003, 42081},
    {"DBL_MAX", DBL_MAX, 48000, 42368},
    {"DBL_MAX, N = 1", DBL_MAX, 1, 0},
    {"smallest subnormal double", 4.9e-324, 7, 0},
    {"-DBL_MAX", -DBL_MAX, 7, stop},
#endif
};

TEST(Hostile, EveryPositionLandsWhereTheRuleSays)
{
    for (const Landing &c : landings)
        for (const harness::Mode &mode : harness::modes)
        {
            SCOPED_TRACE(testing::Message()
                         << c.name << " N=" << c.size << " " << mode.name);
            const t_float initial = 0.25f;
            Table t(c.size, initial, mode);
            t.run({7.0f, 0}, {c.p, -1.0f});
            std::vector<t_float> want(static_cast<size_t>(c.size), initial);
            if (c.point >= 0)
                want[static_cast<size_t>(c.point)] = mode.overdub ? initial + 7.0f : 7.0f;
            EXPECT_TRUE(same_bits(t.contents(), want));
            EXPECT_EQ(t.x.pending_point, -1);
            EXPECT_TRUE(t.guards_intact());
        }
}

// In the middle of a moving head, a hostile position must act exactly as the
// plain position of its point, as -1, or as if the sample were not there: runs,
// means and fills included, whatever the block boundaries.
TEST(Hostile, InAMovingHeadAPositionActsAsItsPoint)
{
    for (const Landing &c : landings)
        for (const harness::Mode &mode : harness::modes)
            for (int block_len : {2, 3, 64})
            {
                SCOPED_TRACE(testing::Message() << c.name << " N=" << c.size << " "
                                                << mode.name << " block=" << block_len);
                const t_float a = static_cast<t_float>(c.size / 3);
                const t_float b = static_cast<t_float>(2 * c.size / 3) + 0.2f;
                const std::vector<t_float> v = {1.0f, 2.5f, 3.0f, -4.0f, 5.5f, 6.0f, 0};
                const std::vector<t_float> hostile = {a, a, c.p, c.p, b, b, -1.0f};
                std::vector<t_float> plain_v, plain_p;
                for (size_t i = 0; i < v.size(); ++i)
                {
                    if (hostile[i] == c.p || (std::isnan(c.p) && std::isnan(hostile[i])))
                    {
                        if (c.point == ignore)
                            continue;
                        plain_v.push_back(v[i]);
                        plain_p.push_back(
                            c.point == stop ? -1.0f : static_cast<t_float>(c.point));
                    }
                    else
                    {
                        plain_v.push_back(v[i]);
                        plain_p.push_back(hostile[i]);
                    }
                }
                Table got(c.size, 0.125f, mode);
                Table want(c.size, 0.125f, mode);
                got.run(v, hostile, block_len);
                want.run(plain_v, plain_p, block_len);
                EXPECT_TRUE(same_bits(got.contents(), want.contents()));
                EXPECT_EQ(got.x.pending_point, want.x.pending_point);
                EXPECT_EQ(got.x.run_count, want.x.run_count);
                EXPECT_TRUE(got.guards_intact());
            }
}

// The record as "set" or a forced state may leave it at the start of a block: a
// pending point outside the table is dropped, unwritten, in every mode.
TEST(Hostile, APendingPointOutsideTheTableIsDroppedUnwritten)
{
    const long size = 10;
    for (long prev : {size, size + 1, LONG_MAX, -2L, -size, LONG_MIN})
        for (const harness::Mode &mode : harness::modes)
        {
            SCOPED_TRACE(testing::Message()
                         << "pending_point=" << prev << " " << mode.name);
            Table t(size, 0, mode);
            t.pending(prev, 5, 100.0f);
            // A stop first: with the run dropped it has nothing to end.
            t.run({9.0f, 1.0f, 3.0f, 0}, {-1.0f, 2.0f, 4.0f, -1.0f});
            std::vector<t_float> want(size, 0);
            want[2] = 1.0f;
            want[3] = mode.interp ? 2.0f : 1.0f;
            want[4] = 3.0f;
            EXPECT_TRUE(same_bits(t.contents(), want));
            EXPECT_EQ(t.x.pending_point, -1);
            EXPECT_TRUE(t.guards_intact());
        }
}

TEST(Hostile, ARunCountAtTheLimitNeverOverflows)
{
    for (int block_len : {1, 64, 4096})
    {
        SCOPED_TRACE(block_len);
        Table t(4, 0);
        t.pending(1, LONG_MAX, 8.0f);
        std::vector<t_float> v(static_cast<size_t>(block_len), 0.0f);
        std::vector<t_float> p(static_cast<size_t>(block_len), 1.0f);
        t.block(v.data(), p.data(), block_len);
        EXPECT_EQ(t.x.run_count, LONG_MAX);
        EXPECT_EQ(t.x.pending_point, 1);
        // The stop's block of one sample holds the count at LONG_MAX - 1 first, as
        // every block does (in double on a 32-bit long that is another mean).
        t.run({0}, {-1.0f});
        EXPECT_EQ(t.at(1), 8.0f / static_cast<t_float>(LONG_MAX - 1));
    }
}

// A table longer than 2^24 points, where a float no longer names every point:
// a head running over its end and round again, at speed 1 and faster, in
// slices that need the window's wrap; and in double, every point addressable.
TEST(Hostile, ATableBeyondTwoToTheTwentyFourIsWrittenWhereTheModelSays)
{
    const long size = (1L << 24) + 3;
    const double end = static_cast<double>(size);
    for (const double speed : {1.0, 2.5, -1.0})
    {
        SCOPED_TRACE(speed);
        std::vector<t_float> v, p;
        for (int i = 0; i < 400; ++i)
        {
            v.push_back(static_cast<t_float>(i % 13) - 6);
            const double pos = (speed > 0 ? end - 100.0 : end + 100.0) + speed * i + 0.25;
            p.push_back(static_cast<t_float>(i % 150 == 149 ? pos + end : pos));
        }
        v.push_back(0);
        p.push_back(-1);
        Table t(size, 0.5f);
        std::vector<t_float> model_table(static_cast<size_t>(size), 0.5f);
        reference::Model<t_float> model{model_table, true, false, {}};
        model.run_blocks(v, p, 64);
        t.run(v, p);
        ASSERT_TRUE(same_bits(t.contents(), model_table));
        ASSERT_TRUE(t.guards_intact());
    }
#if PD_FLOATSIZE == 64
    // 2^24 + 1 names its own point, and only that one changes.
    Table t(size, 0);
    t.run({7, 0}, {16777217.0, -1});
    for (long i = 0; i < size; ++i)
        if (t.at(i) != 0)
            ASSERT_EQ(i, 16777217) << t.at(i);
    EXPECT_EQ(t.at(16777217), 7);
#endif
}

TEST(Hostile, ATableOfNoPointsIsNeverTouched)
{
    Table t(0, 0);
    t.pending(0, 1, 1.0f);
    t.run({1.0f, 2.0f, 3.0f}, {0.0f, 5.0f, -1.0f});
    EXPECT_TRUE(t.guards_intact());
    EXPECT_EQ(t.x.pending_point, 0);
}

} // namespace
