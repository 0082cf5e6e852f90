// The kernel against the plain per-sample model over seeded random streams: all
// four modes, many table sizes and block lengths, every kind of head movement.
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "motions.h"
#include "reference.h"
#include "rig.h"

using rig::same_bits;
using rig::Table;

namespace
{

// A head that drifts at a changing speed in either direction, jumps, lifts,
// runs off far past the end and sometimes loses its position altogether. In
// tables up to 1024 points one of its speeds steps about half the table a
// sample, where a move goes the direct way or round the end by a point or two
// either side (in larger ones those fills would take most of the test's time).
std::vector<t_float> head_positions(std::mt19937 &rng, long size, size_t n)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<t_float> p;
    double pos = unit(rng) * static_cast<double>(size);
    double speed = 1.0;
    for (size_t i = 0; i < n; ++i)
    {
        if (unit(rng) < 0.01)
        {
            const double speeds[] = {0.1, 0.25, 1.0, 3.7, 8.0, 64.0, 300.0};
            const double sign = unit(rng) < 0.5 ? -1.0 : 1.0;
            const unsigned pick = rng() % 8;
            if (pick < 7 || size > 1024)
                speed = speeds[pick % 7] * sign * (0.5 + unit(rng));
            else
                speed = sign * (static_cast<double>(size >> 1) +
                                static_cast<double>(rng() % 5) - 2.0);
        }
        if (unit(rng) < 0.005)
            pos = unit(rng) * static_cast<double>(size) * 3.0;
        pos += speed;
        if (pos < 0 && unit(rng) < 0.7)
            pos += static_cast<double>(size) * 4.0;
        const double draw = unit(rng);
        if (draw < 0.003)
            p.push_back(-1.0f - static_cast<t_float>(unit(rng)));
        else if (draw < 0.004)
            p.push_back(NAN);
        else if (draw < 0.005)
            p.push_back(draw < 0.0045 ? INFINITY : -INFINITY);
        else if (draw < 0.006)
            p.push_back(static_cast<t_float>(unit(rng) * 1e12));
        else
            p.push_back(static_cast<t_float>(pos));
    }
    return p;
}

// The streams through the kernel and the model, cut into blocks of the lengths
// given in turn; then the table, the pending run and the guards must agree.
::testing::AssertionResult same_as_model(long size, const harness::Mode &mode,
                                         std::mt19937 &rng, const std::vector<t_float> &p,
                                         const std::vector<size_t> &lengths)
{
    std::normal_distribution<t_float> val(0, 1);
    std::vector<t_float> v(p.size());
    for (auto &value : v)
        value = val(rng);
    Table t(size, 0, mode);
    std::vector<t_float> model_table(static_cast<size_t>(size));
    for (long i = 0; i < size; ++i)
        model_table[static_cast<size_t>(i)] = t.at(i) = val(rng);
    reference::Model<t_float> model{model_table, mode.interp, mode.overdub, {}};

    size_t i = 0;
    for (size_t block = 0; i < p.size(); ++block)
    {
        const size_t len = std::min(p.size() - i, lengths[block % lengths.size()]);
        model.begin_block(static_cast<int>(len));
        for (size_t at = i; at < i + len; ++at)
            model.sample(v[at], p[at]);
        t.block(v.data() + i, p.data() + i, static_cast<int>(len));
        i += len;
    }
    const ::testing::AssertionResult table = same_bits(t.contents(), model_table);
    if (!table)
        return table;
    if (t.x.pending_point != model.run.prev || t.x.run_count != model.run.count ||
        harness::bits(t.x.run_sum) != harness::bits(model.run.sum))
        return ::testing::AssertionFailure()
               << "pending run: got " << t.x.pending_point << " x" << t.x.run_count
               << " sum " << t.x.run_sum << ", want " << model.run.prev << " x"
               << model.run.count << " sum " << model.run.sum;
    if (!t.guards_intact())
        return ::testing::AssertionFailure() << "a word beside the table was written";
    return ::testing::AssertionSuccess();
}

TEST(Differential, KernelMatchesThePlainModelBitForBit)
{
    // Around each size the kernel decides by: the lane width (2 and 4 points), a
    // move of the fast loop's reach (15) against half the table (the fast loop
    // takes tables of 30 points and more), and larger tables of every kind.
    const long sizes[] = {1,  2,  3,  4,  5,  7,  8,   9,    15,   16,   17,   28,
                          29, 30, 31, 32, 33, 64, 100, 1000, 1023, 1024, 4097, 65536};
    // Block lengths change as the host's would between runs of a patch.
    const std::vector<size_t> lengths = {1, 2, 7, 16, 64, 64, 64, 100, 128};
    int trial = 0;
    for (long size : sizes)
        for (const harness::Mode &mode : harness::modes)
            for (int rep = 0; rep < 3; ++rep, ++trial)
            {
                std::mt19937 rng(static_cast<unsigned>(1000 + trial));
                const size_t n = 2000 + rng() % 3000;
                const std::vector<t_float> p = head_positions(rng, size, n);
                std::vector<size_t> order(32);
                for (auto &len : order)
                    len = lengths[rng() % lengths.size()];
                ASSERT_TRUE(same_as_model(size, mode, rng, p, order))
                    << "N=" << size << " " << mode.name << " rep=" << rep;
            }
}

// The motions patches make, each placed so that what it does to a slice falls at
// every offset of one, 0 to 63 (the kernel's slice and the host's usual block):
// the head at each of the usual speeds either way, from a random start; down off
// the start into a lift, a fraction below 0 or at exactly -0.5; a lift and a
// landing; ties (k + 0.5) at one point a sample after a step of a point and a
// half or half a point; a turn; a wrap round either end. Nothing is folded back
// into the table: a head that goes below 0 lifts there.
struct Family
{
    const char *name;
    // The positions for a speed (a magnitude), a direction and an offset.
    void (*make)(std::vector<t_float> &p, std::mt19937 &rng, long size, double speed,
                 int dir, long offset);
};

double uniform(std::mt19937 &rng, double lo, double hi)
{
    return std::uniform_real_distribution<double>(lo, hi)(rng);
}

// After most motions the head lands somewhere and goes on at another speed, so
// that the run a motion leaves pending meets what follows.
void land(std::vector<t_float> &p, std::mt19937 &rng, long size)
{
    const double speeds[] = {1, -1, 0.5, -0.5, 2, -2, 1.0 / 3, -1.0 / 3, 0};
    motions::append(p, {uniform(rng, 0, 2.0 * static_cast<double>(size)), 0,
                        speeds[rng() % 9], 40 + static_cast<long>(rng() % 90), 0});
}

const Family families[] = {
    {"a steady head from a random start",
     [](std::vector<t_float> &p, std::mt19937 &rng, long size, double speed, int dir,
        long offset)
     {
         // Far enough from 0 going down that it never lifts.
         const double n = static_cast<double>(size);
         motions::append(p, {uniform(rng, 400, 400 + 3 * n) + (offset % 2 ? 0.5 : 0), 0,
                             dir * speed, 130 + offset, 0});
     }},
    {"down off the start into a lift",
     [](std::vector<t_float> &p, std::mt19937 &rng, long size, double speed, int,
        long offset)
     {
         // The first negative position at `offset` of the second or third slice,
         // after more of the descent or none, then lifted, then landing.
         const long cross = 64 * (1 + static_cast<long>(rng() % 2)) + offset;
         const double below = (offset + static_cast<long>(speed * 6)) % 2 ? -0.5 : -0.25;
         motions::append(p,
                         {below, cross, -speed, cross + 1 + static_cast<long>(rng() % 3),
                          static_cast<long>(rng() % 70)});
         land(p, rng, size);
     }},
    {"a lift and a landing",
     [](std::vector<t_float> &p, std::mt19937 &rng, long size, double speed, int dir,
        long offset)
     {
         const double n = static_cast<double>(size);
         const long lift = 1 + (offset * 37 + static_cast<long>(speed * 12)) % 128;
         motions::append(
             p, {uniform(rng, n, 3 * n) + 300, 0, dir * speed, 64 + offset, lift});
         motions::append(p, {uniform(rng, 0, 2 * n), 0, dir * speed, 130, 0});
     }},
    {"ties at one point a sample after a step",
     [](std::vector<t_float> &p, std::mt19937 &rng, long size, double speed, int dir,
        long offset)
     {
         // Whole positions up to the step at `offset`, then ties: a step of a
         // point and a half (or half a point when speed is not 1) lands on k + 0.5.
         const double k =
             std::floor(uniform(rng, 300, 300 + 2 * static_cast<double>(size)));
         const double step = speed == 1 ? 1.5 : 0.5;
         motions::append(p, {k, 0, dir * 1.0, 64 + offset, 0});
         motions::append(p, {k + dir * (63 + offset + step), 0, dir * 1.0, 130, 0});
         land(p, rng, size);
     }},
    {"a turn",
     [](std::vector<t_float> &p, std::mt19937 &rng, long size, double speed, int dir,
        long offset)
     {
         const double n = static_cast<double>(size);
         const double turn =
             std::floor(uniform(rng, 200, 200 + 2 * n)) + (offset % 3 == 0   ? 0.5
                                                           : offset % 3 == 1 ? 0.0
                                                                             : 0.3);
         const long at = 64 + offset;
         motions::append(p, {turn, at, dir * speed, at + 1, 0});
         motions::append(p, {turn - dir * speed, 0, -dir * speed, 130, 0});
     }},
    {"a wrap round an end",
     [](std::vector<t_float> &p, std::mt19937 &rng, long size, double speed, int dir,
        long offset)
     {
         // Across a whole number of table lengths, the first time or far out, at
         // `offset`: going up from the last point to the first, going down from
         // the first to the last.
         const double n = static_cast<double>(size);
         const double m = rng() % 2 ? 1 : 1 + static_cast<double>(rng() % 1000);
         const long at = 64 + offset;
         motions::append(
             p, {m * n + (dir > 0 ? 0.25 : -0.25), at, dir * speed, at + 130, 0});
     }},
};

TEST(Differential, HeadMotionsMatchTheModelAtEveryOffsetOfASlice)
{
    // Tables where a short slice runs on into the end or round it, the lane
    // widths, the fast loop's bound, and a large one.
    const long sizes[] = {2, 3, 8, 33, 64, 1000};
    const double speeds[] = {1, 0.5, 2, 1.0 / 3};
    // The host's usual block, the shortest even slice, and lengths that move the
    // slice boundaries about.
    const std::vector<std::vector<size_t>> block_lengths = {{64}, {2}, {16, 48, 1, 63}};
    int trial = 0;
    for (const Family &family : families)
        for (long size : sizes)
            for (double speed : speeds)
                for (int dir : {1, -1})
                    for (long offset = 0; offset < 64; ++offset, ++trial)
                        for (const auto &lengths : block_lengths)
                        {
                            std::mt19937 rng(static_cast<unsigned>(trial));
                            std::vector<t_float> p;
                            family.make(p, rng, size, speed, dir, offset);
                            const harness::Mode &mode = harness::modes[trial % 4];
                            ASSERT_TRUE(same_as_model(size, mode, rng, p, lengths))
                                << family.name << ": N=" << size << " speed "
                                << dir * speed << " offset " << offset << " " << mode.name
                                << " blocks of " << lengths[0];
                        }
}

TEST(Differential, ABlockThatRunsOnRoundTheEndMatchesTheModel)
{
    // A block that ends on the table's last point and one that starts on its
    // first, one point a sample: the second runs on round the end, from
    // positions at, just below and just above point 0's bounds (-0.5 and
    // -0.3 lift the head; -0.0 is point 0; 0.49999997 is too, and 0.5 is point 1).
    // And the same going down, from point 0 round to the last point.
    const float starts[] = {-0.5f, -0.3f, -0.0f, 0.0f, 0.2f, 0.49999997f, 0.5f};
    int trial = 0;
    for (long size : {64L, 100L, 1024L})
        for (const float start : starts)
            for (int dir : {1, -1})
                for (const harness::Mode &mode : harness::modes)
                {
                    std::mt19937 rng(static_cast<unsigned>(7000 + trial++));
                    std::vector<t_float> p;
                    const double n = static_cast<double>(size);
                    for (int i = 0; i < 64; ++i)
                        p.push_back(static_cast<t_float>(dir > 0 ? n - 64.0 + 0.1 + i
                                                                 : 63.1 - i));
                    for (int i = 0; i < 64; ++i)
                        p.push_back(dir > 0 ? start + static_cast<t_float>(i)
                                            : static_cast<t_float>(n - 1.0 - i) +
                                                  (start - std::floor(start)));
                    ASSERT_TRUE(same_as_model(size, mode, rng, p, {64}))
                        << "N=" << size << " start " << start << " dir " << dir << " "
                        << mode.name;
                }
}

} // namespace
