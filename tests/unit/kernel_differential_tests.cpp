// The kernel against the plain per-sample model over seeded random streams: all
// four modes, many table sizes and block lengths, every kind of head movement.
#include <cmath>
#include <random>
#include <vector>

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

TEST(Differential, KernelMatchesThePlainModelBitForBit)
{
    // Around each size the kernel decides by: the lane width (2 and 4 points), a
    // move of the fast loop's reach (15) against half the table (the fast loop
    // takes tables of 30 points and more), and larger tables of every kind.
    const long sizes[] = {1,  2,  3,  4,  5,  7,  8,   9,    15,   16,   17,   28,
                          29, 30, 31, 32, 33, 64, 100, 1000, 1023, 1024, 4097, 65536};
    int trial = 0;
    for (long size : sizes)
        for (const harness::Mode &mode : harness::modes)
            for (int rep = 0; rep < 3; ++rep, ++trial)
            {
                std::mt19937 rng(static_cast<unsigned>(1000 + trial));
                const size_t n = 2000 + rng() % 3000;
                std::normal_distribution<t_float> val(0, 1);
                std::vector<t_float> v(n);
                for (auto &value : v)
                    value = val(rng);
                const std::vector<t_float> p = head_positions(rng, size, n);

                Table t(size, 0, mode);
                std::vector<t_float> model_table(static_cast<size_t>(size));
                for (long i = 0; i < size; ++i)
                    model_table[static_cast<size_t>(i)] = t.at(i) = val(rng);
                reference::Model<t_float> model{
                    model_table, mode.interp, mode.overdub, {}};

                // Block lengths change as the host's would between runs of a patch.
                size_t i = 0;
                while (i < n)
                {
                    const int lengths[] = {1, 2, 7, 16, 64, 64, 64, 100, 128};
                    const size_t len = std::min<size_t>(n - i, lengths[rng() % 9]);
                    model.begin_block(static_cast<int>(len));
                    for (size_t at = i; at < i + len; ++at)
                        model.sample(v[at], p[at]);
                    t.block(v.data() + i, p.data() + i, static_cast<int>(len));
                    i += len;
                }
                SCOPED_TRACE(testing::Message()
                             << "N=" << size << " " << mode.name << " rep=" << rep);
                ASSERT_TRUE(same_bits(t.contents(), model_table));
                ASSERT_EQ(t.x.pending_point, model.run.prev);
                ASSERT_EQ(t.x.run_count, model.run.count);
                ASSERT_EQ(harness::bits(t.x.run_sum), harness::bits(model.run.sum));
                ASSERT_TRUE(t.guards_intact());
            }
}

} // namespace
