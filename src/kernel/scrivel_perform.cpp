// The DSP routine: the run accumulator, with the gap filler on every move.
#include <climits>
#include <cmath>

#include "gap_fill.h"
#include "position.h"
#include "scrivel.h"

namespace scrivel
{
namespace
{

// "No run pending" inside a block: far from every point and from needs_locate,
// so that neither the stay test nor the neighbour test can match it.
constexpr int32_t no_run = -(INT32_C(1) << 30);

// Positions are turned into points a slice at a time, on the stack.
constexpr int slice = 64;

struct Run
{
    long prev;
    long count;
    t_float sum;
};

inline t_float mean(t_float sum, long count)
{
    return count == 1 ? sum : sum / static_cast<t_float>(count);
}

// Every case the fast loops leave out: a stop, a skipped sample, a position the
// block pass did not settle (which may also move and fill), the first sample of
// a run, a move to a neighbour round the end.
template <bool Interp, bool Overdub>
void step(t_word *table, long size, long half_size, Run &run, t_float p, t_float v,
          long k)
{
    if (k == needs_locate)
    {
        switch (locate(p, size, k))
        {
        case Landing::stop:
            if (run.prev != no_run)
            {
                put<Overdub>(table[run.prev], mean(run.sum, run.count));
                run.sum = 0;
                run.prev = no_run;
            }
            return;
        case Landing::ignore:
            return;
        case Landing::point:
            break;
        }
    }
    if (k == run.prev)
    {
        run.count += 1;
        run.sum += v;
        return;
    }
    if (run.prev != no_run)
    {
        const t_float m = mean(run.sum, run.count);
        put<Overdub>(table[run.prev], m);
        fill_gap<Interp, Overdub>(table, size, half_size, run.prev, k, m, v);
    }
    run.prev = k;
    run.count = 1;
    run.sum = v;
}

// A slice whose points run on consecutively from the pending one, in direction
// dir: each run but the last holds one sample, so its mean is the sample itself,
// and the words are written in order without reading the points back.
template <bool Overdub>
void scatter(t_word *table, Run &run, const t_sample *v, int n, long dir)
{
    put<Overdub>(table[run.prev], mean(run.sum, run.count));
    t_word *w = table + run.prev;
    if (dir > 0)
    {
#pragma GCC unroll 4
        for (int i = 0; i < n - 1; ++i)
            put<Overdub>(w[i + 1], v[i]);
    }
    else
    {
#pragma GCC unroll 4
        for (int i = 0; i < n - 1; ++i)
            put<Overdub>(*(w - 1 - i), v[i]);
    }
    run = Run{run.prev + dir * n, 1, v[n - 1]};
}

// Any slice: samples staying on the pending point are summed in a tight loop;
// the run's count is the distance from where it started, so a stay costs only
// its sum. points[n] must hold needs_locate, which ends every stay and is taken
// as the end of the slice.
template <bool Interp, bool Overdub>
[[gnu::always_inline]] inline void runs(t_word *table, long size, long half_size,
                                        Run &run, const int32_t *points,
                                        const t_sample *v, const t_sample *pos, int n)
{
    int32_t prev = static_cast<int32_t>(run.prev);
    long after = 1 - run.count; // just after the sample that began the pending run
    t_float sum = run.sum;
    long i = 0;
    int32_t k = points[0];
    for (;;)
    {
        if (k == prev)
        {
            // Four stays a round; the end of the slice is never a stay.
            do
            {
                sum += v[i];
                if (points[i + 1] != prev)
                {
                    i += 1;
                    break;
                }
                sum += v[i + 1];
                if (points[i + 2] != prev)
                {
                    i += 2;
                    break;
                }
                sum += v[i + 2];
                if (points[i + 3] != prev)
                {
                    i += 3;
                    break;
                }
                sum += v[i + 3];
                i += 4;
            } while (points[i] == prev);
            k = points[i];
        }
        if (static_cast<uint32_t>(k) - static_cast<uint32_t>(prev) + 1u > 2u)
        {
            if ((k | prev) >= 0)
            {
                // A move from point to point that fills.
                const t_float m =
                    i == after ? sum : sum / static_cast<t_float>(i - after + 1);
                put<Overdub>(table[prev], m);
                fill_gap<Interp, Overdub>(table, size, half_size, prev, k, m, v[i]);
                prev = k;
                sum = v[i];
                after = ++i;
                k = points[i];
                continue;
            }
            if (i == n)
                break;
            Run r{prev, i - after + 1, sum};
            step<Interp, Overdub>(table, size, half_size, r, pos[i], v[i], k);
            prev = static_cast<int32_t>(r.prev);
            sum = r.sum;
            ++i;
            after = i + 1 - r.count;
            k = points[i];
            continue;
        }
        // A neighbour: the run ends and nothing lies between.
        put<Overdub>(table[prev],
                     i == after ? sum : sum / static_cast<t_float>(i - after + 1));
        prev = k;
        sum = v[i];
        after = ++i;
        k = points[i];
    }
    run = Run{prev, n - after + 1, sum};
}

// The direction of a slice whose positions advance by about one point per
// sample, 0 for any other; only a hint: the block pass decides.
inline int32_t scatter_direction(const t_sample *pos, int n)
{
    const t_float span = pos[n - 1] - pos[0];
    if (!(std::fabs(std::fabs(span) - static_cast<t_float>(n - 1)) < 1.5f))
        return 0;
    return span > 0 ? 1 : -1;
}

// What a block shares among its slices.
struct Block
{
    t_word *table;
    long size;
    long half_size;
    Window window;
    int32_t *points; // points[-1] the pending point, points[len] the end of a slice
};

template <bool Interp, bool Overdub>
[[gnu::always_inline]] inline void write_slice(Block &b, Run &run, const t_sample *v,
                                               const t_sample *p, int len)
{
    int32_t *const points = b.points;
    points[-1] = static_cast<int32_t>(run.prev);
    bool consecutive = false;
    const int32_t dir = scatter_direction(p, len);
    const bool wrap = aim(b.window, p[0], p[len - 1]);
    if (dir)
        consecutive = wrap ? to_points<true, true>(p, points, len, b.window, dir)
                           : to_points<true, false>(p, points, len, b.window, dir);
    if (consecutive)
        scatter<Overdub>(b.table, run, v, len, dir);
    else
    {
        wrap ? to_points<false, true>(p, points, len, b.window)
             : to_points<false, false>(p, points, len, b.window);
        points[len] = needs_locate;
        runs<Interp, Overdub>(b.table, b.size, b.half_size, run, points, v, p, len);
    }
}

template <bool Interp, bool Overdub>
void write_block(t_scrivel *x, const t_sample *in, const t_sample *pos, int n)
{
    int32_t buffer[slice + 2];
    // N * 0.5 truncated, for the non-negative N a table has.
    Block b{x->table, x->table_size, x->table_size >> 1, window_for(x->table_size),
            buffer + 1};

    // A "set" to a shorter table may leave the pending point beyond its end:
    // that run is dropped. The count is held below the largest long, so a head
    // resting on one point for days never overflows it; nor, from below, does a
    // count that no run has set yet or that a damaged record holds.
    Run run{x->prev_index, x->run_count, x->run_sum};
    if (run.prev < 0 || run.prev >= b.size)
        run.prev = no_run;
    if (run.count > LONG_MAX - n)
        run.count = LONG_MAX - n;
    if (run.count < 1)
        run.count = 1;

    // Whole slices get their length as a constant, which leaves the loops
    // without remainders; the host's usual block is one of them.
    if (n == slice)
        write_slice<Interp, Overdub>(b, run, in, pos, slice);
    else
    {
        int base = 0;
        for (; base + slice <= n; base += slice)
            write_slice<Interp, Overdub>(b, run, in + base, pos + base, slice);
        if (base < n)
            write_slice<Interp, Overdub>(b, run, in + base, pos + base, n - base);
    }

    x->prev_index = run.prev == no_run ? -1 : run.prev;
    x->run_count = run.count;
    x->run_sum = run.sum;
}

// The four modes, chosen by the flags once per block.
using Writer = void (*)(t_scrivel *, const t_sample *, const t_sample *, int);
constexpr Writer writers[2][2] = {{write_block<false, false>, write_block<false, true>},
                                  {write_block<true, false>, write_block<true, true>}};

} // namespace
} // namespace scrivel

extern "C" t_int *scrivel_perform(t_int *w)
{
    t_scrivel *x = reinterpret_cast<t_scrivel *>(w[1]);
    if (x->table && x->table_size > 0)
        scrivel::writers[x->interp != 0][x->overdub != 0](
            x, reinterpret_cast<t_sample *>(w[2]), reinterpret_cast<t_sample *>(w[3]),
            static_cast<int>(w[4]));
    return w + 5;
}
