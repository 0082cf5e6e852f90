// The DSP routine: the run accumulator, with the gap filler on every move.
#include <climits>

#include "gap_fill.h"
#include "position.h"
#include "scrivel.h"

namespace scrivel
{
namespace
{

// "No run pending" inside a block: far from every point and from needs_locate,
// so that neither the stay test nor the neighbour test can match it.
constexpr long no_run = -(1L << 30) - 8;

// Positions are turned into points a slice at a time, on the stack.
constexpr int slice = 256;

struct Run
{
    long prev;
    long count;
    t_float sum;
};

inline t_float mean(const Run &run)
{
    return run.count == 1 ? run.sum : run.sum / static_cast<t_float>(run.count);
}

// Every case the fast loop leaves out: a stop, a skipped sample, a position the
// block pass did not settle, the first sample of a run, a move round the end,
// a move that fills.
template <bool Interp, bool Overdub>
void step(t_word *table, long size, long half_size, Run &run, t_float p, t_float v, long k)
{
    if (k == needs_locate)
    {
        switch (locate(p, size, k))
        {
        case Landing::stop:
            if (run.prev != no_run)
            {
                put<Overdub>(table[run.prev], mean(run));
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
        const t_float m = mean(run);
        put<Overdub>(table[run.prev], m);
        fill_gap<Interp, Overdub>(table, size, half_size, run.prev, k, m, v);
    }
    run.prev = k;
    run.count = 1;
    run.sum = v;
}

template <bool Interp, bool Overdub>
void write_block(t_scrivel *x, const t_sample *in, const t_sample *pos, int n)
{
    t_word *const table = x->table;
    const long size = x->table_size;
    const long half_size = static_cast<long>(static_cast<double>(size) * 0.5);

    // A "set" to a shorter table may leave the pending point beyond its end:
    // that run is dropped. The count is held below the largest long, so a head
    // resting on one point for days never overflows it.
    Run run{x->prev_index, x->run_count, x->run_sum};
    if (run.prev < 0 || run.prev >= size)
        run.prev = no_run;
    if (run.count > LONG_MAX - n)
        run.count = LONG_MAX - n;

    int32_t points[slice];
    for (int base = 0; base < n; base += slice)
    {
        const int len = n - base < slice ? n - base : slice;
        const t_sample *v = in + base;
        to_points(pos + base, points, len, size);
        for (int i = 0; i < len; ++i)
        {
            const long k = points[i];
            if (k == run.prev)
            {
                run.count += 1;
                run.sum += v[i];
            }
            else if (static_cast<unsigned long>(k) - static_cast<unsigned long>(run.prev) +
                         1ul >
                     2ul)
                step<Interp, Overdub>(table, size, half_size, run, pos[base + i], v[i], k);
            else
            {
                // A neighbour: the run ends and nothing lies between.
                put<Overdub>(table[run.prev], mean(run));
                run.prev = k;
                run.count = 1;
                run.sum = v[i];
            }
        }
    }

    x->prev_index = run.prev == no_run ? -1 : run.prev;
    x->run_count = run.count;
    x->run_sum = run.sum;
}

} // namespace
} // namespace scrivel

extern "C" t_int *scrivel_perform(t_int *w)
{
    t_scrivel *x = reinterpret_cast<t_scrivel *>(w[1]);
    const t_sample *in = reinterpret_cast<t_sample *>(w[2]);
    const t_sample *pos = reinterpret_cast<t_sample *>(w[3]);
    const int n = static_cast<int>(w[4]);
    if (x->table && x->table_size > 0)
    {
        using namespace scrivel;
        if (x->interp)
            x->overdub ? write_block<true, true>(x, in, pos, n)
                       : write_block<true, false>(x, in, pos, n);
        else
            x->overdub ? write_block<false, true>(x, in, pos, n)
                       : write_block<false, false>(x, in, pos, n);
    }
    return w + 5;
}
