// Runs: averaging, stops, rounding of positions, carrying a run across blocks.
#include <climits>
#include <cmath>
#include <vector>

#include "rig.h"

using rig::same_bits;
using rig::Table;

namespace
{

// Streams of values and positions go through the perform routine block by block, and the tests
// compare the resulting table and the run left in the record with expected results. Samples whose
// positions round to the same point gather in run_sum and run_count, and their mean reaches the
// table when the head moves to another point or a negative position stops it. That state lives in
// the record between calls, so a test can leave a run pending and finish it with a later call.
TEST(Run, ASpanOfSeveralBlocksIsWrittenOnceWithTheMeanOfAllItsSamples)
{
    // Overdub shows how often the point is written: once means initial + mean.
    Table t(16, 10.0f, true, true);
    std::vector<t_float> v, p;
    t_float sum = 0;
    for (int i = 0; i < 300; ++i)
    {
        v.push_back(0.1f * static_cast<t_float>(i % 7));
        p.push_back(5.2f);
        // Summed in t_float and in stream order, because the checks below compare bits and another
        // order could round differently.
        sum += v.back();
    }
    t.run(v, p, 64);
    EXPECT_EQ(t.x.pending_point, 5);
    EXPECT_EQ(t.x.run_count, 300);
    EXPECT_EQ(harness::bits(t.x.run_sum), harness::bits(sum));
    EXPECT_TRUE(same_bits(t.contents(), std::vector<t_float>(16, 10.0f)));

    // The first negative position writes the mean; the second finds no run. In overdub a second
    // write would add the mean again, and 99 and 98 must not enter the sum.
    t.run({99.0f, 98.0f}, {-1.0f, -3.0f});
    std::vector<t_float> want(16, 10.0f);
    want[5] = 10.0f + sum / 300.0f;
    EXPECT_TRUE(same_bits(t.contents(), want));
    EXPECT_EQ(t.x.pending_point, -1);
    EXPECT_EQ(harness::bits(t.x.run_sum), 0u);
    EXPECT_TRUE(t.guards_intact());
}

TEST(Run, StopsEndTheRunOnceAndStartNothing)
{
    struct Case
    {
        const char *name;
        std::vector<t_float> v, p;
        std::vector<t_float> want;
        long pending;
    };
    // The table's initial contents, which a point keeps while nothing writes it.
    const t_float initial = 0.5f;
    // In "stop, restart, stop" the first stop writes 1 at point 1, and the restart then gathers (4
    // + 6) / 2 = 5 for point 3. Point 2 stays initial because a stop leaves no point to fill from.
    const std::vector<Case> cases = {
        {"negatives on a fresh object",
         {1, 2, 3},
         {-1, -0.1f, -INFINITY},
         {initial, initial, initial, initial},
         -1},
        {"a run then negatives",
         {1, 3, 7, 8},
         {2, 2, -1, -2},
         {initial, initial, 2, initial},
         -1},
        {"a fresh run after a stop, no fill",
         {1, 7, 4},
         {0, -1, 3},
         {1, initial, initial, initial},
         3},
        {"stop, restart, stop",
         {1, 7, 4, 6, 5},
         {1, -1, 3, 3, -5},
         {initial, 1, initial, 5},
         -1},
        {"-0.1 stops, -0.0 does not",
         {2, 9, 4, 5},
         {1, -0.1f, -0.0f, -1},
         {4, 2, initial, initial},
         -1},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        Table t(4, initial);
        t.run(c.v, c.p);
        EXPECT_TRUE(same_bits(t.contents(), c.want));
        EXPECT_EQ(t.x.pending_point, c.pending);
    }
}

TEST(Run, AHeadGoingDownOnePointASampleLiftsBelowZero)
{
    // A run pending at 2, then a block of two going down one point a sample, the
    // second just below 0 or at -0.5: point 2 gets its run, point 1 its sample,
    // and the head lifts where point 0 would come next.
    for (t_float last : {-0.25f, -0.5f})
    {
        SCOPED_TRACE(last);
        Table t(3, 9.0f);
        t.pending(2, 1, 5.0f);
        const t_float v[] = {1, 2}, p[] = {last + 1, last};
        t.block(v, p, 2);
        const t_float v2[] = {3}, p2[] = {-1};
        t.block(v2, p2, 1);
        EXPECT_TRUE(same_bits(t.contents(), {9, 1, 5}));
        EXPECT_EQ(t.x.pending_point, -1);
    }
}

TEST(Run, PositionsRoundHalfUpAndWrapPastTheEnd)
{
    struct Case
    {
        t_float p;
        long size;
        long point; // -1: the position stops the head
    };
    // Ties go up before the wrap: 7.5 becomes 8, which is point 0 of 8. 0.49999997f is here
    // because adding 0.5 to it in single precision gives 1, though its nearest point is 0. 1e10f
    // exceeds 32-bit integers and leaves 16000 modulo 48000.
    const std::vector<Case> cases = {
        {2.5f, 8, 3},        {2.4999f, 8, 2}, {0.49999997f, 8, 0},   {0.5f, 8, 1},
        {-0.0f, 8, 0},       {-0.1f, 8, -1},  {8.4f, 8, 0},          {7.5f, 8, 0},
        {7.49f, 8, 7},       {23.0f, 8, 7},   {1000.6f, 7, 0},       {3.0f, 1, 0},
        {16777216.0f, 7, 1}, {1e9f, 1000, 0}, {1e10f, 48000, 16000},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << "p=" << c.p << " N=" << c.size);
        Table t(c.size, 0);
        t.run({7.0f, 0}, {c.p, -1.0f});
        std::vector<t_float> want(static_cast<size_t>(c.size), 0);
        if (c.point >= 0)
            want[static_cast<size_t>(c.point)] = 7.0f;
        EXPECT_TRUE(same_bits(t.contents(), want));
    }
}

TEST(Run, OnAOnePointTableEveryPositionIsPointZero)
{
    Table t(1, 0);
    t.run({1, 2, 3, 6}, {0, 0.7f, 5, 100.3f});
    // All four positions share one run, so nothing is written until the stop stores 12 / 4 = 3.
    EXPECT_EQ(harness::bits(t.at(0)), 0u);
    EXPECT_EQ(t.x.run_count, 4);
    t.run({0}, {-1});
    EXPECT_EQ(t.at(0), 3.0f);
    EXPECT_TRUE(t.guards_intact());
}

TEST(Run, OverdubAddsTheMeanAtAStopAndAtAMove)
{
    Table t(4, 1.0f, true, true);
    // The move adds (2 + 4) / 2 = 3 to point 0, and the stop adds 8 to point 1. The points are
    // neighbours, so there is nothing between them to fill.
    t.run({2, 4, 8, 0}, {0, 0, 1, -1});
    EXPECT_TRUE(same_bits(t.contents(), {4.0f, 9.0f, 1.0f, 1.0f}));
}

TEST(Run, AnUnboundObjectWritesNothingAndKeepsItsRun)
{
    Table t(8, 0);
    t.run({1, 2}, {3, 3});
    t_word *words = t.x.table;
    t.x.table = nullptr;
    // The moves and the stop in this block would end the run at point 3 if a table were bound.
    t.run({5, 6, 7}, {4, -1, 6});
    EXPECT_EQ(t.x.pending_point, 3);
    EXPECT_EQ(t.x.run_count, 2);
    EXPECT_EQ(t.x.run_sum, 3.0f);
    t.x.table = words;
    t.run({9}, {-1});
    std::vector<t_float> want(8, 0);
    want[3] = 1.5f;
    EXPECT_TRUE(same_bits(t.contents(), want));
}

TEST(Run, BlockLengthDoesNotChangeWhatIsWritten)
{
    // A slow head with lifts, and one at exactly a point a sample, whose slices
    // run on from the pending point: blocks of 17, 33 and 49 samples leave
    // 16, 32 and 48 points after it, whole rounds of the consecutive writer
    // (the larger table keeps most such blocks clear of its end).
    struct Head
    {
        t_float speed;
        long size;
    };
    for (const Head head : {Head{0.3f, 64}, Head{1.0f, 256}})
    {
        std::vector<t_float> v, p;
        for (int i = 0; i < 700; ++i)
        {
            v.push_back(std::sin(0.01f * static_cast<t_float>(i)));
            // The stream does not end on a lift, so a run is still pending afterwards and its
            // point and count can be compared too.
            p.push_back(i % 97 == 50 ? -1.0f : head.speed * static_cast<t_float>(i));
        }
        Table base(head.size, 0);
        base.run(v, p, 64);
        for (int len : {1, 2, 3, 17, 33, 49, 63, 100, 128, 256, 257, 700})
        {
            SCOPED_TRACE(testing::Message()
                         << "speed " << head.speed << ", blocks of " << len);
            Table t(head.size, 0);
            t.run(v, p, len);
            EXPECT_TRUE(same_bits(t.contents(), base.contents()));
            EXPECT_EQ(t.x.pending_point, base.x.pending_point);
            EXPECT_EQ(t.x.run_count, base.x.run_count);
        }
    }
}

TEST(Run, APendingPointBeyondAShorterTableIsDropped)
{
    // As after "set" to a shorter array while a run was pending at point 50.
    Table t(10, 0);
    // Were this run kept, its mean of 2 would go to point 50, outside the ten points. Dropping it
    // makes position 4 a fresh start, and the later move to 6 fills point 5 with 1.5, halfway
    // between 1 and 2.
    t.pending(50, 3, 6.0f);
    t.run({1, 2, 0}, {4, 6, -1});
    std::vector<t_float> want(10, 0);
    want[4] = 1.0f;
    want[5] = 1.5f;
    want[6] = 2.0f;
    EXPECT_TRUE(same_bits(t.contents(), want));
    EXPECT_TRUE(t.guards_intact());
}

TEST(Run, TheCountOfAVeryLongRunStaysBelowTheLargestLong)
{
    Table t(4, 0);
    t.pending(2, LONG_MAX - 1, 1.0f);
    std::vector<t_float> v(64, 1.0f), p(64, 2.0f);
    // Adding 64 to this count would overflow a signed long. The reference model first lowers it to
    // LONG_MAX - 64, so the block ends exactly at LONG_MAX, and the next block does the same.
    t.run(v, p, 64);
    EXPECT_EQ(t.x.pending_point, 2);
    EXPECT_EQ(t.x.run_count, LONG_MAX);
    t.run(v, p, 64);
    EXPECT_EQ(t.x.run_count, LONG_MAX);
}

} // namespace
