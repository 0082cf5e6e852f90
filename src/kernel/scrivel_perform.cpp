// The DSP routine: the run accumulator, with the gap filler on every move.
#include <climits>
#include <cmath>
#include <type_traits>

#include "gap_fill.h"
#include "position.h"
#include "scrivel.h"

// A lambda that must be inlined like the loop around it (GCC and clang).
#if defined(__GNUC__)
#define SCRIVEL_LAMBDA_INLINE __attribute__((always_inline))
#else
#define SCRIVEL_LAMBDA_INLINE
#endif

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
[[gnu::always_inline]] inline void scatter_inline(t_word *table, Run &run,
                                                  const t_sample *v, int n, long dir)
{
    put<Overdub>(table[run.prev], mean(run.sum, run.count));
    const auto point = [v](t_word &word, long i) { put<Overdub>(word, v[i]); };
    if (dir > 0)
        in_rounds<1, true>(table + run.prev + 1, n - 1, point);
    else
        in_rounds<-1, true>(table + run.prev - 1, n - 1, point);
    run = Run{run.prev + dir * n, 1, v[n - 1]};
}

// Out of line, for any length and for a whole slice, whose length as a constant
// leaves the rounds without a remainder.
template <bool Overdub>
void scatter(t_word *table, Run &run, const t_sample *v, int n, long dir)
{
    scatter_inline<Overdub>(table, run, v, n, dir);
}

template <bool Overdub>
void scatter_slice(t_word *table, Run &run, const t_sample *v, long dir)
{
    scatter_inline<Overdub>(table, run, v, slice, dir);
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

// A slice of a slow head, whose samples nearly all stay: as in runs(), stays
// are summed four a round and the run's count is the distance to the sample
// that began it. Its moves are nearly all to the neighbour in the direction of
// its last such move (dir), so one test of the point against next = prev + dir
// takes them, and that point need not be loaded: it is next. Anything else
// (the end of the slice, a sample for step(), a fill, the other neighbour)
// takes the tests after it, in that order. At speed 0.25 a run of four samples
// costs about 31 instructions here against 36 in runs(); at speed 1 its
// neighbours would cost more, so runs() keeps those slices. points[n] must hold
// needs_locate, which ends every stay and the slice.
template <bool Interp, bool Overdub>
[[gnu::always_inline]] inline void creeps(t_word *table, long size, long half_size,
                                          Run &run, const int32_t *points,
                                          const t_sample *v, const t_sample *pos, int n)
{
    // (Unsigned: no_run + dir stays far from every point and from needs_locate.)
    const auto plus = [](int32_t k, int32_t d)
    { return static_cast<int32_t>(static_cast<uint32_t>(k) + static_cast<uint32_t>(d)); };
    int32_t prev = static_cast<int32_t>(run.prev);
    int32_t dir = 1;
    int32_t next = plus(prev, dir);
    long begin = -run.count; // the sample that began the pending run
    t_float sum = run.sum;
    long i = -1; // the last sample in the pending run
    for (;;)
    {
        for (;;)
        {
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
            if (points[i + 4] != prev)
            {
                i += 4;
                break;
            }
            sum += v[i + 4];
            i += 4;
        }
        // The sample i ends the pending run (i = n at the end of the slice).
        if (points[i] != next)
        {
            const int32_t k = points[i];
            // (First the end of the slice, which every slice has.)
            if ((k | prev) < 0)
            {
                if (i == n)
                    break;
                Run r{prev, i - begin, sum};
                step<Interp, Overdub>(table, size, half_size, r, pos[i], v[i], k);
                prev = static_cast<int32_t>(r.prev);
                next = plus(prev, dir);
                sum = r.sum;
                begin = i + 1 - r.count;
                continue;
            }
            if (static_cast<uint32_t>(k) - static_cast<uint32_t>(prev) + 1u > 2u)
            {
                // A move from point to point that fills.
                const t_float m =
                    i - begin == 1 ? sum : sum / static_cast<t_float>(i - begin);
                put<Overdub>(table[prev], m);
                fill_gap<Interp, Overdub>(table, size, half_size, prev, k, m, v[i]);
                prev = k;
                next = plus(k, dir);
                sum = v[i];
                begin = i;
                continue;
            }
            dir = k - prev; // the neighbour the other way: the head turned
            next = k;
        }
        // A neighbour, next: the run ends and nothing lies between.
        put<Overdub>(table[prev],
                     i - begin == 1 ? sum : sum / static_cast<t_float>(i - begin));
        prev = next;
        next = plus(next, dir);
        sum = v[i];
        begin = i;
    }
    run = Run{prev, n - begin, sum};
}

// The farthest move, either way, that short_fill() writes as straight-line code.
constexpr int32_t short_reach = 15;

// The width of moves()' switch base and index (see there): x86-64 wants them in
// 64 bits, as its addresses take no 32-bit register; AArch64 in 32, as its
// addresses widen a 32-bit register for free and its jump tables take a 32-bit
// index (a 64-bit one gets a second range check).
#if defined(__aarch64__)
using SwitchBase = int32_t;
using SwitchIndex = uint32_t;
#else
using SwitchBase = long;
using SwitchIndex = unsigned long;
#endif

// A slice of a head moving faster than a point a sample, where nearly every
// sample moves: the point difference itself picks the move's code, a stay, a
// neighbour or a short fill of a fixed length, so a move costs its writes and a
// few instructions more. While the pending run holds one sample its mean is
// that sample, so the loop that takes moves keeps no count and needs no test
// for it; a stay goes to a loop of its own, and the move that ends a longer run
// takes the general fill. points[n] holds needs_locate, which ends the slice.
// Longer moves and everything else go as in runs(). The block allows it only
// for tables where a short move is always the direct way (half_size >=
// short_reach) and no code outside the table lies within reach of a point (at
// most 2^30 points).
template <bool Interp, bool Overdub>
[[gnu::always_inline]] inline void moves(t_word *table, long size, long half_size,
                                         Run &run, const int32_t *points,
                                         const t_sample *v, const t_sample *pos, int n)
{
    int32_t prev = static_cast<int32_t>(run.prev);
    t_float sum = run.sum;
    long count = run.count;
    long i = 0;
    int32_t k;
    // The run at prev ends: its mean, the one sample, goes to its word.
    const auto end_run = [&]() SCRIVEL_LAMBDA_INLINE
    {
        put<Overdub>(table[prev], sum);
        return sum;
    };
    // Anything step() takes; it leaves the run it returns pending.
    const auto take_step = [&]() SCRIVEL_LAMBDA_INLINE
    {
        Run r{prev, count, sum};
        step<Interp, Overdub>(table, size, half_size, r, pos[i], v[i], k);
        prev = static_cast<int32_t>(r.prev);
        sum = r.sum;
        count = r.count;
    };
    // Within the loop below the pending point is kept as base = prev -
    // short_reach: k - base is then the switch's index itself, and a short move
    // of D points moves base by the constant D, so k is not kept past the switch.
    SwitchBase base;
    // The word of the pending point. On AArch64 it is one addition from a
    // pointer GCC may not take apart (GCC otherwise widens base, adds
    // short_reach and shifts apart, three instructions more a move); x86-64
    // takes the offset in the address and has no register to spare for it.
#if defined(__GNUC__) && defined(__aarch64__)
    t_word *around = table + short_reach;
    __asm__("" : "+r"(around));
    const auto pending_word = [&]() SCRIVEL_LAMBDA_INLINE { return around + base; };
#else
    const auto pending_word = [&]() SCRIVEL_LAMBDA_INLINE
    { return table + base + short_reach; };
#endif
    // A short move of D points: its run's mean, the fill, and the new run.
    const auto short_move = [&](auto d) SCRIVEL_LAMBDA_INLINE
    {
        constexpr int D = decltype(d)::value;
        t_word *const at = pending_word();
        put<Overdub>(*at, sum);
        short_fill<Interp, Overdub, D>(at, sum, v[i]);
        base += D;
        sum = v[i];
    };
    if (count > 1)
        goto stays;
one_sample: // the pending run, if any, holds one sample
    base = static_cast<SwitchBase>(prev) - short_reach;
    for (;; ++i)
    {
        // short_reach + k - prev, which is 0 ... 2 * short_reach for a short move
        SwitchIndex index =
            static_cast<SwitchIndex>(points[i]) - static_cast<SwitchIndex>(base);
#if defined(__GNUC__)
        // Opaque, so that k is taken back from it where needed and not kept in a
        // register of its own through every move.
        __asm__("" : "+r"(index));
#endif
        switch (index)
        {
        // clang-format off
        case 0: short_move(std::integral_constant<int, -15>()); continue;
        case 1: short_move(std::integral_constant<int, -14>()); continue;
        case 2: short_move(std::integral_constant<int, -13>()); continue;
        case 3: short_move(std::integral_constant<int, -12>()); continue;
        case 4: short_move(std::integral_constant<int, -11>()); continue;
        case 5: short_move(std::integral_constant<int, -10>()); continue;
        case 6: short_move(std::integral_constant<int, -9>()); continue;
        case 7: short_move(std::integral_constant<int, -8>()); continue;
        case 8: short_move(std::integral_constant<int, -7>()); continue;
        case 9: short_move(std::integral_constant<int, -6>()); continue;
        case 10: short_move(std::integral_constant<int, -5>()); continue;
        case 11: short_move(std::integral_constant<int, -4>()); continue;
        case 12: short_move(std::integral_constant<int, -3>()); continue;
        case 13: short_move(std::integral_constant<int, -2>()); continue;
        case 14: short_move(std::integral_constant<int, -1>()); continue; // a neighbour
        case 16: short_move(std::integral_constant<int, 1>()); continue;  // a neighbour
        case 17: short_move(std::integral_constant<int, 2>()); continue;
        case 18: short_move(std::integral_constant<int, 3>()); continue;
        case 19: short_move(std::integral_constant<int, 4>()); continue;
        case 20: short_move(std::integral_constant<int, 5>()); continue;
        case 21: short_move(std::integral_constant<int, 6>()); continue;
        case 22: short_move(std::integral_constant<int, 7>()); continue;
        case 23: short_move(std::integral_constant<int, 8>()); continue;
        case 24: short_move(std::integral_constant<int, 9>()); continue;
        case 25: short_move(std::integral_constant<int, 10>()); continue;
        case 26: short_move(std::integral_constant<int, 11>()); continue;
        case 27: short_move(std::integral_constant<int, 12>()); continue;
        case 28: short_move(std::integral_constant<int, 13>()); continue;
        case 29: short_move(std::integral_constant<int, 14>()); continue;
        case 30: short_move(std::integral_constant<int, 15>()); continue;
        // clang-format on
        default: // a stay (short_reach; here, so that the moves keep base in
                 // one register), or anything else
            break;
        }
        prev = static_cast<int32_t>(base + short_reach);
        if (index == short_reach)
        {
            sum += v[i];
            count = 2;
            ++i;
            goto stays;
        }
        k = static_cast<int32_t>(index + static_cast<SwitchIndex>(base));
        if ((k | prev) >= 0)
        {
            // a longer move from point to point
            const t_float m = end_run();
            fill_gap_inline<Interp, Overdub>(table, size, half_size, prev, k, m, v[i]);
            base = static_cast<SwitchBase>(k) - short_reach;
            sum = v[i];
            continue;
        }
        if (i == n)
        {
            run = Run{prev, 1, sum};
            return;
        }
        count = 1;
        take_step();
        if (count > 1)
        {
            ++i;
            goto stays;
        }
        base = static_cast<SwitchBase>(prev) - short_reach;
    }
stays: // the pending run holds count > 1 samples, the last one before i
    while ((k = points[i]) == prev)
    {
        sum += v[i];
        ++count;
        ++i;
    }
    if ((k | prev) >= 0)
    {
        const t_float m = sum / static_cast<t_float>(count);
        put<Overdub>(table[prev], m);
        if (static_cast<uint32_t>(k) - static_cast<uint32_t>(prev) + 1u > 2u)
            fill_gap<Interp, Overdub>(table, size, half_size, prev, k, m, v[i]);
        prev = k;
        sum = v[i];
        ++i;
        goto one_sample;
    }
    if (i == n)
    {
        run = Run{prev, count, sum};
        return;
    }
    take_step();
    ++i;
    if (count > 1)
        goto stays;
    goto one_sample;
}

// Out of line: its loops get registers of their own, and the block's other
// paths keep theirs.
template <bool Interp, bool Overdub>
[[gnu::noinline]] void move_slice(t_word *table, long size, long half_size, Run &run,
                                  const int32_t *points, const t_sample *v,
                                  const t_sample *pos, int n)
{
    moves<Interp, Overdub>(table, size, half_size, run, points, v, pos, n);
}

// Whether slow slices take creeps(). Not on 32-bit x86: with its seven free
// registers the loop's two more (next, dir) go to the stack, and it costs more
// than runs() there (speed 0.25: 14.8 instructions a sample against 14.4).
#if defined(__i386__) || defined(_M_IX86)
constexpr bool slow_loop = false;
#else
constexpr bool slow_loop = true;
#endif

// What the ends of a slice suggest about its head; only a hint, the block pass
// and the loops decide. dir: +1 or -1 for a head advancing by about one point a
// sample (the pass then checks for consecutive points), 0 for any other. moving:
// a head faster than that, whose samples nearly all move.
struct Hint
{
    int32_t dir;
    bool moving;
};

inline Hint hint_for(const t_sample *pos, int n)
{
    const t_float span = pos[n - 1] - pos[0];
    const t_float length = static_cast<t_float>(n - 1);
    if (!(std::fabs(std::fabs(span) - length) < 1.5f))
        return Hint{0, std::fabs(span) > length};
    return Hint{span > 0 ? 1 : -1, false};
}

// What a block shares among its slices.
struct Block
{
    t_word *table;
    long size;
    long half_size;
    Window window;
    int32_t *points; // points[-1] the pending point, points[len] the end of a slice
    bool shorts;     // moves() may take fast slices (see there)
};

template <bool Interp, bool Overdub>
[[gnu::always_inline]] inline void write_slice(Block &b, Run &run, const t_sample *v,
                                               const t_sample *p, int len)
{
    int32_t *const points = b.points;
    points[-1] = static_cast<int32_t>(run.prev);
    const Hint hint = hint_for(p, len);
    const bool wrap = aim(b.window, p[0], p[len - 1]);
    if (hint.dir && block_pass<true>(p, points, len, b.window, wrap, hint.dir))
    {
        if (len == slice)
            scatter_slice<Overdub>(b.table, run, v, hint.dir);
        else
            scatter<Overdub>(b.table, run, v, len, hint.dir);
        return;
    }
    block_pass<false>(p, points, len, b.window, wrap);
    points[len] = needs_locate;
    // (A slow head wrapping round the end spans far as well: its first step
    // tells it apart.) A slice whose ends lie less than a point a sample apart
    // is a slow head's.
    if (hint.moving && b.shorts && std::fabs(p[1] - p[0]) > t_sample(1))
        move_slice<Interp, Overdub>(b.table, b.size, b.half_size, run, points, v, p, len);
    else if (hint.moving || hint.dir || !slow_loop)
        runs<Interp, Overdub>(b.table, b.size, b.half_size, run, points, v, p, len);
    else
        creeps<Interp, Overdub>(b.table, b.size, b.half_size, run, points, v, p, len);
}

template <bool Interp, bool Overdub>
void write_block(t_scrivel *x, const t_sample *in, const t_sample *pos, int n)
{
    int32_t buffer[slice + 2];
    const long size = x->table_size;
    Block b{
        x->table,
        size,
        size >> 1, // N * 0.5 truncated, for the non-negative N a table has
        window_for(size),
        buffer + 1,
        (size >> 1) >= short_reach && size <= (1L << 30), // see moves()
    };

    // A "set" to a shorter table may leave the pending point beyond its end:
    // that run is dropped. The count is held below the largest long, so a head
    // resting on one point for days never overflows it; nor, from below, does a
    // count that no run has set yet or that a damaged record holds.
    Run run{x->prev_index, x->run_count, x->run_sum};
    // (One unsigned comparison each for the usual case: a negative number is
    // above every size, and a count below 1 wraps above every limit.)
    if (static_cast<unsigned long>(run.prev) >= static_cast<unsigned long>(b.size))
        run.prev = no_run;
    if (static_cast<unsigned long>(run.count) - 1u >=
        static_cast<unsigned long>(LONG_MAX - n))
        run.count = run.count < 1 ? 1 : LONG_MAX - n;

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

    x->prev_index = run.prev < 0 ? -1 : run.prev; // no_run is the only negative one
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
