// Gap filling: the worked examples, the direction of every walk, the four modes.
#include <cmath>
#include <vector>

#include "rig.h"

using rig::same_bits;
using rig::Table;

namespace
{

// The table's initial contents, which a point keeps while nothing writes it.
const t_float initial = -9.0f;

TEST(Fill, TheRoadOfOneBlockInASixtyFourPointTable)
{
    const t_float first = 1.0f, second = 2.0f, third = 4.0f;
    Table t(64, initial);
    t.run({first, second, third}, {10.2f, 10.4f, 12.7f});
    const t_float m = (first + second) / 2.0f, step = (third - m) / 3.0f;
    std::vector<t_float> want(64, initial);
    want[10] = m;
    want[11] = m + step;
    want[12] = want[11] + step;
    EXPECT_TRUE(same_bits(t.contents(), want));
    EXPECT_EQ(t.x.pending_point, 13);
    EXPECT_EQ(t.x.run_count, 1);
    EXPECT_EQ(t.x.run_sum, third);
}

TEST(Fill, TheWorkedExamplesOfASixteenPointTable)
{
    Table ramp(16, initial);
    ramp.run({1.0f, 2.0f, 3.0f, 4.0f}, {0, 4, 4.3f, 8});
    std::vector<t_float> want(16, initial);
    const t_float head[] = {1.0f, 1.25f, 1.5f, 1.75f, 2.5f, 2.875f, 3.25f, 3.625f};
    for (int i = 0; i < 8; ++i)
        want[static_cast<size_t>(i)] = head[i];
    EXPECT_TRUE(same_bits(ramp.contents(), want));
    EXPECT_EQ(ramp.x.pending_point, 8);
    EXPECT_EQ(ramp.x.run_count, 1);
    EXPECT_EQ(ramp.x.run_sum, 4.0f);

    struct Case
    {
        bool interp;
        std::vector<t_float> want_1_3, want_15_0_1;
    };
    for (const Case &c : {Case{true, {1.25f, 1.5f, 1.75f}, {1.0f, 2.0f, 3.0f}},
                          Case{false, {1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f}}})
    {
        SCOPED_TRACE(c.interp);
        Table up(16, initial, c.interp);
        up.run({1.0f, 2.0f}, {0, 4});
        EXPECT_TRUE(same_bits({up.at(1), up.at(2), up.at(3)}, c.want_1_3));
        Table round(16, initial, c.interp);
        round.run({0.0f, 4.0f}, {14, 2});
        EXPECT_TRUE(same_bits({round.at(15), round.at(0), round.at(1)}, c.want_15_0_1));
        EXPECT_EQ(round.at(14), 0.0f);
        EXPECT_EQ(round.at(2), initial);
    }
}

// Which points a move from j to k fills, in walking order, read off a ramp
// from m = 0 toward v = top (so the i-th visited point receives i).
TEST(Fill, EveryWalkVisitsTheShorterWayRoundAndNeverTheEnds)
{
    struct Case
    {
        long size, j, k;
        std::vector<long> visited;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {8, 1, 5, {2, 3, 4}},          // exactly half: directly up
        {8, 5, 1, {4, 3, 2}},          // exactly half: directly down
        {7, 1, 5, {0, 6}},             // odd size: down through 0
        {7, 5, 1, {6, 0}},             // up through the last point
        {16, 0, 13, {15, 14}},         // down through 0, nothing before the end
        {16, 3, 15, {2, 1, 0}},        // down through 0, nothing after the end
        {16, 15, 2, {0, 1}},           // up through the end, nothing before it
        {16, 13, 0, {14, 15}},         // up through the end, nothing after it
        {16, 15, 0, {}},               // last point to 0 is a neighbour
        {16, 0, 15, {}},
        {16, 6, 7, {}},
        {16, 7, 6, {}},
        {2, 0, 1, {}},
        {2, 1, 0, {}},
        {3, 0, 2, {}},
        {3, 2, 0, {}},
        {3, 1, 0, {}},
        {5, 0, 3, {4}},
    };
    // clang-format on
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << "N=" << c.size << " " << c.j << "->" << c.k);
        const t_float top = static_cast<t_float>(c.visited.size() + 1);
        Table t(c.size, initial);
        t.run({0.0f, top}, {static_cast<t_float>(c.j), static_cast<t_float>(c.k)});
        std::vector<t_float> want(static_cast<size_t>(c.size), initial);
        want[static_cast<size_t>(c.j)] = 0;
        for (size_t i = 0; i < c.visited.size(); ++i)
            want[static_cast<size_t>(c.visited[i])] = static_cast<t_float>(i + 1);
        EXPECT_TRUE(same_bits(t.contents(), want));
        EXPECT_TRUE(t.guards_intact());
    }
}

TEST(Fill, AStepOfEveryPositionOnSmallTablesNeverFills)
{
    for (long size : {2L, 3L})
    {
        Table t(size, initial);
        std::vector<t_float> v, p;
        for (int i = 0; i < 40; ++i)
        {
            v.push_back(static_cast<t_float>(i));
            p.push_back(static_cast<t_float>((i * 7 + i / 3) % size));
        }
        // Every point that changes is a run's mean (an integer or a half), never a ramp.
        t.run(v, p);
        for (long i = 0; i < size; ++i)
            EXPECT_EQ(std::fmod(t.at(i) * 2.0f, 1.0f), 0.0f) << t.at(i);
    }
}

TEST(Fill, RampsAreRepeatedAdditionNotMultiplication)
{
    // 0.1 accumulated ten times differs from 0 + 10 * 0.1, in either precision.
    Table t(64, initial);
    const t_float top = static_cast<t_float>(1.2);
    t.run({0, top}, {0, 12});
    t_float r = 0, step = top / static_cast<t_float>(12);
    for (long i = 1; i < 12; ++i)
    {
        r += step;
        EXPECT_EQ(harness::bits(t.at(i)), harness::bits(r)) << i;
    }
}

TEST(Fill, OverdubAddsTheRampOrTheHoldOntoTheContents)
{
    struct Case
    {
        bool interp;
        std::vector<t_float> want;
    };
    // Runs: 2.0 at point 1 (mean of 1 and 3), then 6.0 at point 5 (pending, then
    // stopped).
    for (const Case &c : {Case{true, {10, 12, 13, 14, 15, 16, 10, 10}},
                          Case{false, {10, 12, 12, 12, 12, 16, 10, 10}}})
    {
        SCOPED_TRACE(c.interp);
        Table t(8, 10.0f, c.interp, true);
        t.run({1, 3, 6, 0}, {1, 1, 5, -1});
        EXPECT_TRUE(same_bits(t.contents(), c.want));
    }
}

TEST(Fill, NaNAndInfinitySpreadAsTheArithmeticGives)
{
    const t_float inf = INFINITY, nan = NAN;
    struct Case
    {
        bool interp;
        t_float m, v;
        t_float want; // at each of the three visited points
    };
    const std::vector<Case> cases = {
        {true, nan, 1, nan},    {true, 1, nan, nan},     {true, inf, 1, nan},
        {true, 1, inf, inf},    {true, -inf, -inf, nan}, {false, nan, 1, nan},
        {false, inf, nan, inf}, {false, 1, nan, 1},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.interp << " m=" << c.m << " v=" << c.v);
        Table t(16, initial, c.interp);
        t.run({c.m, c.v}, {2, 6});
        for (long i = 3; i < 6; ++i)
        {
            if (std::isnan(c.want))
                EXPECT_TRUE(std::isnan(t.at(i))) << i;
            else
                EXPECT_EQ(t.at(i), c.want) << i;
        }
        EXPECT_EQ(t.at(6), initial);
    }
}

} // namespace
