// The DSP routine: the run accumulator, with the gap filler on every move.
//
// What it computes, one sample at a time in the plainest steps, is the model in
// tests/harness/reference.h: the differential tests and the fuzzer check this
// kernel against it bit for bit. Here the same rule runs a slice at a time:
// write_block() gives the host's usual block, when it runs on from the pending
// point one point a sample, straight to the consecutive writer
// (write_usual_block()); any other, write_slices() cuts into slices,
// write_slice() turns a slice's
// positions into points (position.h) and hands them to the loop its head
// suits: write_consecutive() for a head at one point a sample, write_fast_moves()
// for a faster one, write_slow_runs() for a slower one, write_runs() for any
// other; each leaves to step_exact() the samples it does not take. How each
// loop earns its instructions: README.md beside this file.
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

// The pending run: the point its samples address (no_run for none), how many
// there are and their sum. Its point is "the pending point" throughout; the
// loops keep it in a register as `pending`, the slice's pass finds it in
// points[-1], the record keeps it between blocks as pending_point.
struct Run
{
    long point;
    long count;
    t_float sum;
};

// What a run writes to its point: the mean of its samples. A run of one writes
// the sample itself, without a division.
[[gnu::always_inline]] inline t_float mean(t_float sum, long count)
{
    return count == 1 ? sum : sum / static_cast<t_float>(count);
}

// The same mean for write_runs(), which counts a run by its samples' indices:
// when sample i ends it, the run holds the samples from after_start - 1 to
// i - 1. The test for one sample stays on the indices: as mean() of the count,
// GCC computes the count first and keeps it, which costs write_runs() more
// than a tenth of an instruction a sample at speed 1.
[[gnu::always_inline]] inline t_float mean_to(t_float sum, long i, long after_start)
{
    return i == after_start ? sum : sum / static_cast<t_float>(i - after_start + 1);
}

// Whether k and the pending point are both points (neither no_run nor
// needs_locate, the only negative codes): one test on the two sign bits.
[[gnu::always_inline]] inline bool both_points(int32_t k, int32_t pending)
{
    return (k | pending) >= 0;
}

// Whether k lies beyond the pending point's neighbours, so that a move there
// fills (for two points): k - pending + 1, unsigned, is 0, 1 or 2 only for
// pending - 1, pending and pending + 1.
[[gnu::always_inline]] inline bool beyond_neighbours(int32_t k, int32_t pending)
{
    return static_cast<uint32_t>(k) - static_cast<uint32_t>(pending) + 1u > 2u;
}

// k + d with the wrap of unsigned arithmetic, so that no_run + d is defined (it
// stays far from every point and from needs_locate).
[[gnu::always_inline]] inline int32_t wrapping_add(int32_t k, int32_t d)
{
    return static_cast<int32_t>(static_cast<uint32_t>(k) + static_cast<uint32_t>(d));
}

// One sample by the exact rule, with every case the fast loops leave out: a
// stop, a skipped sample, a position the block pass did not settle (which may
// also move and fill), the first sample of a run, a move to a neighbour round
// the end.
template <bool Interp, bool Overdub>
void step_exact(t_word *table, long size, long half_size, Run &run, t_float p, t_float v,
                long k)
{
    if (k == needs_locate)
    {
        switch (locate(p, size, k))
        {
        case Landing::stop:
            if (run.point != no_run)
            {
                put<Overdub>(table[run.point], mean(run.sum, run.count));
                run.sum = 0;
                run.point = no_run;
            }
            return;
        case Landing::ignore:
            return;
        case Landing::point:
            break;
        }
    }
    if (k == run.point)
    {
        run.count += 1;
        run.sum += v;
        return;
    }
    if (run.point != no_run)
    {
        const t_float m = mean(run.sum, run.count);
        put<Overdub>(table[run.point], m);
        fill_gap<Interp, Overdub>(table, size, half_size, run.point, k, m, v);
    }
    run.point = k;
    run.count = 1;
    run.sum = v;
}

// A slice whose points run on consecutively from the pending one, in direction
// dir, the first of them `first` (the pending point's neighbour that way, round
// the end of the table if need be): each run but the last holds one sample, so
// its mean is the sample itself, and the words are written in order without
// reading the points back.
template <bool Overdub>
[[gnu::always_inline]] inline void write_consecutive_inline(t_word *table, Run &run,
                                                            const t_sample *v, int n,
                                                            long first, long dir)
{
#if SCRIVEL_LANES_WASM_SIMD
    // mean() as two stores: JavaScriptCore made its choice a select and divided
    // for every block, though the pending run nearly always holds one sample.
    if (run.count == 1)
        put<Overdub>(table[run.point], run.sum);
    else
        put<Overdub>(table[run.point], run.sum / static_cast<t_float>(run.count));
#else
    put<Overdub>(table[run.point], mean(run.sum, run.count));
#endif
    const auto point = [v](t_word &word, long i) { put<Overdub>(word, v[i]); };
#if SCRIVEL_LANES_WASM_SIMD
    // Upwards, four words a vector: WebAssembly's words are bare floats, and the
    // engines make a word at a time of the rounds below (an addition is the same
    // in a lane as alone).
    static_assert(sizeof(t_word) == sizeof(float), "a word is a float");
    if (dir > 0)
    {
        float *const to = &table[first].w_float;
        long i = 0;
        for (; i + 4 <= n - 1; i += 4)
        {
            v128_t x = wasm_v128_load(v + i);
            if constexpr (Overdub)
                x = wasm_f32x4_add(wasm_v128_load(to + i), x);
            wasm_v128_store(to + i, x);
        }
        for (; i < n - 1; ++i)
            point(table[first + i], i);
    }
#else
    if (dir > 0)
        in_rounds<1, true>(table + first, n - 1, point);
#endif
    else
        in_rounds<-1, true>(table + first, n - 1, point);
    run = Run{first + dir * (n - 1), 1, v[n - 1]};
}

// Out of line, for any length and for a whole slice, whose length as a constant
// leaves the rounds without a remainder.
template <bool Overdub>
void write_consecutive(t_word *table, Run &run, const t_sample *v, int n, long first,
                       long dir)
{
    write_consecutive_inline<Overdub>(table, run, v, n, first, dir);
}

template <bool Overdub>
void write_consecutive_slice(t_word *table, Run &run, const t_sample *v, long first,
                             long dir)
{
    write_consecutive_inline<Overdub>(table, run, v, slice, first, dir);
}

// The pending point's neighbour in direction dir, round the end of a table of
// size points: where a slice that runs on from it starts. (no_run has none: its
// "neighbours" stay far from every point.)
[[gnu::always_inline]] inline long next_point(long pending, long dir, long size)
{
    const long next = pending + dir;
    return next == size ? 0 : next == -1 ? size - 1 : next;
}

// Any slice: samples staying on the pending point are summed in a tight loop;
// the run's count is the distance from where it started, so a stay costs only
// its sum. points[n] must hold needs_locate, which ends every stay and is taken
// as the end of the slice.
template <bool Interp, bool Overdub>
[[gnu::always_inline]] inline void
write_runs(t_word *table, long size, long half_size, Run &run, const int32_t *points,
           const t_sample *v, const t_sample *pos, int n)
{
    int32_t pending = static_cast<int32_t>(run.point);
    // Just after the sample that began the pending run, whose count at sample i
    // is then i - after_start + 1.
    long after_start = 1 - run.count;
    t_float sum = run.sum;
    long i = 0;
    int32_t k = points[0];
    for (;;)
    {
        if (k == pending)
        {
            // Four stays a round; the end of the slice is never a stay.
            do
            {
                sum += v[i];
                if (points[i + 1] != pending)
                {
                    i += 1;
                    break;
                }
                sum += v[i + 1];
                if (points[i + 2] != pending)
                {
                    i += 2;
                    break;
                }
                sum += v[i + 2];
                if (points[i + 3] != pending)
                {
                    i += 3;
                    break;
                }
                sum += v[i + 3];
                i += 4;
            } while (points[i] == pending);
            k = points[i];
        }
        if (beyond_neighbours(k, pending))
        {
            if (both_points(k, pending))
            {
                // A move from point to point that fills.
                const t_float m = mean_to(sum, i, after_start);
                put<Overdub>(table[pending], m);
                fill_gap<Interp, Overdub>(table, size, half_size, pending, k, m, v[i]);
                pending = k;
                sum = v[i];
                after_start = ++i;
                k = points[i];
                continue;
            }
            if (i == n)
                break;
            Run r{pending, i - after_start + 1, sum};
            step_exact<Interp, Overdub>(table, size, half_size, r, pos[i], v[i], k);
            pending = static_cast<int32_t>(r.point);
            sum = r.sum;
            ++i;
            after_start = i + 1 - r.count;
            k = points[i];
            continue;
        }
        // A neighbour: the run ends and nothing lies between.
        put<Overdub>(table[pending], mean_to(sum, i, after_start));
        pending = k;
        sum = v[i];
        after_start = ++i;
        k = points[i];
    }
    run = Run{pending, n - after_start + 1, sum};
}

// A slice of a slow head, whose samples nearly all stay: as in write_runs(),
// stays are summed four a round and the run's count is the distance to the
// sample that began it. Its moves are nearly all to the neighbour in the
// direction of its last such move (dir), so one test of the point against the
// neighbour ahead = pending + dir takes them, and that point need not be
// loaded: it is ahead. Anything else (the end of the slice, a sample for
// step_exact(), a fill, the other neighbour) takes the tests after it, in that
// order. At speed 0.25 a run of four samples costs about 31 instructions here
// against 36 in write_runs(); at speed 1 its neighbours would cost more, so
// write_runs() keeps those slices. points[n] must hold needs_locate, which ends
// every stay and the slice.
template <bool Interp, bool Overdub>
[[gnu::always_inline]] inline void
write_slow_runs(t_word *table, long size, long half_size, Run &run, const int32_t *points,
                const t_sample *v, const t_sample *pos, int n)
{
    int32_t pending = static_cast<int32_t>(run.point);
    int32_t dir = 1;
    int32_t ahead = wrapping_add(pending, dir);
    long run_start = -run.count; // the sample that began the pending run
    t_float sum = run.sum;
    long i = -1; // the last sample in the pending run
    for (;;)
    {
        for (;;)
        {
            if (points[i + 1] != pending)
            {
                i += 1;
                break;
            }
            sum += v[i + 1];
            if (points[i + 2] != pending)
            {
                i += 2;
                break;
            }
            sum += v[i + 2];
            if (points[i + 3] != pending)
            {
                i += 3;
                break;
            }
            sum += v[i + 3];
            if (points[i + 4] != pending)
            {
                i += 4;
                break;
            }
            sum += v[i + 4];
            i += 4;
        }
        // The sample i ends the pending run (i = n at the end of the slice).
        if (points[i] != ahead)
        {
            const int32_t k = points[i];
            // (First the end of the slice, which every slice has.)
            if (!both_points(k, pending))
            {
                if (i == n)
                    break;
                Run r{pending, i - run_start, sum};
                step_exact<Interp, Overdub>(table, size, half_size, r, pos[i], v[i], k);
                pending = static_cast<int32_t>(r.point);
                ahead = wrapping_add(pending, dir);
                sum = r.sum;
                run_start = i + 1 - r.count;
                continue;
            }
            if (beyond_neighbours(k, pending))
            {
                // A move from point to point that fills.
                const t_float m = mean(sum, i - run_start);
                put<Overdub>(table[pending], m);
                fill_gap<Interp, Overdub>(table, size, half_size, pending, k, m, v[i]);
                pending = k;
                ahead = wrapping_add(k, dir);
                sum = v[i];
                run_start = i;
                continue;
            }
            dir = k - pending; // the neighbour the other way: the head turned
            ahead = k;
        }
        // The neighbour ahead: the run ends and nothing lies between.
        put<Overdub>(table[pending], mean(sum, i - run_start));
        pending = ahead;
        ahead = wrapping_add(ahead, dir);
        sum = v[i];
        run_start = i;
    }
    run = Run{pending, n - run_start, sum};
}

// The farthest move, either way, that short_fill() writes as straight-line code.
constexpr int32_t short_reach = 15;

// The width of write_fast_moves()' switch base and index (see there): x86-64 wants them
// in 64 bits, as its addresses take no 32-bit register; AArch64 in 32, as its addresses
// widen a 32-bit register for free and its jump tables take a 32-bit index (a 64-bit one
// gets a second range check).
#if defined(__aarch64__)
using SwitchBase = int32_t;
using SwitchIndex = uint32_t;
#else
using SwitchBase = long;
using SwitchIndex = unsigned long;
#endif

// The switch's index for a move of D points from the pending point, -short_reach
// <= D <= short_reach (0 a stay): the loop takes it as k - (pending -
// short_reach), which leaves every short move in 0 ... 2 * short_reach.
constexpr SwitchIndex index_of(int d)
{
    return static_cast<SwitchIndex>(short_reach) + static_cast<SwitchIndex>(d);
}

// A move of D points as a type, for short_move().
template <int D> using Move = std::integral_constant<int, D>;

// The largest table the fast slices take: then no code outside the table
// (no_run, needs_locate) lies within short_reach of a point.
constexpr long fast_table_limit = 1L << 30;

// A slice of a head moving faster than a point a sample, where nearly every
// sample moves: the point difference itself picks the move's code, a stay, a
// neighbour or a short fill of a fixed length, so a move costs its writes and a
// few instructions more. While the pending run holds one sample its mean is
// that sample, so the loop that takes moves keeps no count and needs no test
// for it; a stay goes to a loop of its own, and the move that ends a longer run
// takes the general fill. points[n] holds needs_locate, which ends the slice.
// Longer moves and everything else go as in write_runs(). The block allows it only
// for tables where a short move is always the direct way (half_size >=
// short_reach) and no code outside the table lies within reach of a point (at
// most fast_table_limit points).
template <bool Interp, bool Overdub>
[[gnu::always_inline]] inline void
write_fast_moves(t_word *table, long size, long half_size, Run &run,
                 const int32_t *points, const t_sample *v, const t_sample *pos, int n)
{
    int32_t pending = static_cast<int32_t>(run.point);
    t_float sum = run.sum;
    long count = run.count;
    long i = 0;
    int32_t k;
    // The run at pending ends: its mean, the one sample, goes to its word.
    const auto end_run = [&]() SCRIVEL_LAMBDA_INLINE
    {
        put<Overdub>(table[pending], sum);
        return sum;
    };
    // Anything step_exact() takes; it leaves the run it returns pending.
    const auto take_exact = [&]() SCRIVEL_LAMBDA_INLINE
    {
        Run r{pending, count, sum};
        step_exact<Interp, Overdub>(table, size, half_size, r, pos[i], v[i], k);
        pending = static_cast<int32_t>(r.point);
        sum = r.sum;
        count = r.count;
    };
    // Within the loop below the pending point is kept as base = pending -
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
    base = static_cast<SwitchBase>(pending) - short_reach;
    for (;; ++i)
    {
        // index_of(k - pending)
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
        // The moves down, from 15 points to the neighbour below ...
        case index_of(-15): short_move(Move<-15>()); continue;
        case index_of(-14): short_move(Move<-14>()); continue;
        case index_of(-13): short_move(Move<-13>()); continue;
        case index_of(-12): short_move(Move<-12>()); continue;
        case index_of(-11): short_move(Move<-11>()); continue;
        case index_of(-10): short_move(Move<-10>()); continue;
        case index_of(-9): short_move(Move<-9>()); continue;
        case index_of(-8): short_move(Move<-8>()); continue;
        case index_of(-7): short_move(Move<-7>()); continue;
        case index_of(-6): short_move(Move<-6>()); continue;
        case index_of(-5): short_move(Move<-5>()); continue;
        case index_of(-4): short_move(Move<-4>()); continue;
        case index_of(-3): short_move(Move<-3>()); continue;
        case index_of(-2): short_move(Move<-2>()); continue;
        case index_of(-1): short_move(Move<-1>()); continue; // a neighbour
        // ... and the moves up, from the neighbour above to 15 points.
        case index_of(1): short_move(Move<1>()); continue;   // a neighbour
        case index_of(2): short_move(Move<2>()); continue;
        case index_of(3): short_move(Move<3>()); continue;
        case index_of(4): short_move(Move<4>()); continue;
        case index_of(5): short_move(Move<5>()); continue;
        case index_of(6): short_move(Move<6>()); continue;
        case index_of(7): short_move(Move<7>()); continue;
        case index_of(8): short_move(Move<8>()); continue;
        case index_of(9): short_move(Move<9>()); continue;
        case index_of(10): short_move(Move<10>()); continue;
        case index_of(11): short_move(Move<11>()); continue;
        case index_of(12): short_move(Move<12>()); continue;
        case index_of(13): short_move(Move<13>()); continue;
        case index_of(14): short_move(Move<14>()); continue;
        case index_of(15): short_move(Move<15>()); continue;
        // clang-format on
        default: // a stay (index_of(0); here, so that the moves keep base in
                 // one register), or anything else
            break;
        }
        pending = static_cast<int32_t>(base + short_reach);
        if (index == index_of(0))
        {
            sum += v[i];
            count = 2;
            ++i;
            goto stays;
        }
        k = static_cast<int32_t>(index + static_cast<SwitchIndex>(base));
        if (both_points(k, pending))
        {
            // a longer move from point to point
            const t_float m = end_run();
            fill_gap_inline<Interp, Overdub>(table, size, half_size, pending, k, m, v[i]);
            base = static_cast<SwitchBase>(k) - short_reach;
            sum = v[i];
            continue;
        }
        if (i == n)
        {
            run = Run{pending, 1, sum};
            return;
        }
        count = 1;
        take_exact();
        if (count > 1)
        {
            ++i;
            goto stays;
        }
        base = static_cast<SwitchBase>(pending) - short_reach;
    }
stays: // the pending run holds count > 1 samples, the last one before i
    while ((k = points[i]) == pending)
    {
        sum += v[i];
        ++count;
        ++i;
    }
    if (both_points(k, pending))
    {
        const t_float m = sum / static_cast<t_float>(count); // count > 1: no test
        put<Overdub>(table[pending], m);
        if (beyond_neighbours(k, pending))
            fill_gap<Interp, Overdub>(table, size, half_size, pending, k, m, v[i]);
        pending = k;
        sum = v[i];
        ++i;
        goto one_sample;
    }
    if (i == n)
    {
        run = Run{pending, count, sum};
        return;
    }
    take_exact();
    ++i;
    if (count > 1)
        goto stays;
    goto one_sample;
}

// Out of line: its loops get registers of their own, and the block's other
// paths keep theirs.
template <bool Interp, bool Overdub>
[[gnu::noinline]] void write_fast_slice(t_word *table, long size, long half_size,
                                        Run &run, const int32_t *points,
                                        const t_sample *v, const t_sample *pos, int n)
{
    write_fast_moves<Interp, Overdub>(table, size, half_size, run, points, v, pos, n);
}

// Whether slow slices take write_slow_runs(). Not on 32-bit x86: with its seven free
// registers the loop's two more (ahead, dir) go to the stack, and it costs more
// than write_runs() there (speed 0.25: 14.8 instructions a sample against 14.4).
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

[[gnu::always_inline]] inline Hint hint_for(const t_sample *pos, int n)
{
    const t_float span = pos[n - 1] - pos[0];
    const t_float length = static_cast<t_float>(n - 1);
    // |span| within 1.5 of length, as two comparisons with constants (a NaN
    // passes neither).
    const t_float reach = std::fabs(span);
    if (!(reach > length - 1.5f && reach < length + 1.5f))
        return Hint{0, reach > length};
    return Hint{span > 0 ? 1 : -1, false};
}

// Whether p lands on the point `first`, as the consecutive check tests it, for
// the first position alone: a head elsewhere (a counter beyond the end, a jump)
// is told apart before the whole slice is checked. (Only a filter: the check
// itself decides.)
[[gnu::always_inline]] inline bool starts_on(t_sample p, long first)
{
    const t_sample d = p - (static_cast<t_sample>(first) - t_sample(0.5));
    return bits_of(d) < bits_of(t_sample(1));
}

// What a block shares among its slices.
struct Block
{
    t_word *table;
    long size;
    long half_size;
    Window window;
    int32_t *points; // points[-1] the one before a consecutive slice, points[len] its end
};

// Whether write_fast_moves() may take a fast slice (see there): tested there,
// not for every block.
[[gnu::always_inline]] inline bool takes_short_moves(long size)
{
    return (size >> 1) >= short_reach && size <= fast_table_limit;
}

template <bool Interp, bool Overdub>
[[gnu::always_inline]] inline void write_slice(Block &b, Run &run, const t_sample *v,
                                               const t_sample *p, int len, Hint hint)
{
    int32_t *const points = b.points;
    const bool wrap = place_window(b.window, p[0], p[len - 1]);
    if (hint.dir)
    {
        const long first = next_point(run.point, hint.dir, b.size);
        points[-1] = static_cast<int32_t>(first - hint.dir);
        // (first is run.point itself only in a table of one point.)
        if (first != run.point &&
            consecutive_pass(p, points, len, b.window, wrap, hint.dir))
        {
            if (len == slice)
                write_consecutive_slice<Overdub>(b.table, run, v, first, hint.dir);
            else
                write_consecutive<Overdub>(b.table, run, v, len, first, hint.dir);
            return;
        }
    }
    block_pass(p, points, len, b.window, wrap);
    points[len] = needs_locate;
    // (A slow head wrapping round the end spans far as well: its first step
    // tells it apart.) A slice whose ends lie less than a point a sample apart
    // is a slow head's.
    if (hint.moving && takes_short_moves(b.size) && std::fabs(p[1] - p[0]) > t_sample(1))
        write_fast_slice<Interp, Overdub>(b.table, b.size, b.half_size, run, points, v, p,
                                          len);
    else if (hint.moving || hint.dir || !slow_loop)
        write_runs<Interp, Overdub>(b.table, b.size, b.half_size, run, points, v, p, len);
    else
        write_slow_runs<Interp, Overdub>(b.table, b.size, b.half_size, run, points, v, p,
                                         len);
}

// The block's slices, the pending run taken from the record and put back. The
// hint is the host's usual block's (Whole: n == slice, then a constant here),
// which the caller has worked out already; every other slice gets its own here.
// Out of line, so that the usual block's path keeps no registers for it; the
// hint comes as its two numbers (as a struct it would be packed into one
// register and out again).
template <bool Interp, bool Overdub, bool Whole>
[[gnu::noinline]] void write_slices(t_scrivel *x, const t_sample *in, const t_sample *pos,
                                    int given_n, long hint_dir, bool hint_moving)
{
    const int n = Whole ? slice : given_n;
    const Hint hint{static_cast<int32_t>(hint_dir), hint_moving};
    int32_t buffer[slice + 2];
    const long size = x->table_size;
    // (Half the table: N * 0.5 truncated, for the non-negative N a table has.)
    Block b{x->table, size, size >> 1, window_for(size), buffer + 1};

    // A "set" to a shorter table may leave the pending point beyond its end:
    // that run is dropped. The count is held below the largest long, so a head
    // resting on one point for days never overflows it; nor, from below, does a
    // count that no run has set yet or that a damaged record holds.
    Run run{x->pending_point, x->run_count, x->run_sum};
    // (One unsigned comparison each for the usual case: a negative number is
    // above every size, and a count below 1 wraps above every limit.)
    if (static_cast<unsigned long>(run.point) >= static_cast<unsigned long>(b.size))
        run.point = no_run;
    if (static_cast<unsigned long>(run.count) - 1u >=
        static_cast<unsigned long>(LONG_MAX - n))
        run.count = run.count < 1 ? 1 : LONG_MAX - n;

    // Whole slices get their length as a constant, which leaves the loops
    // without remainders; the host's usual block is one of them.
    if (n == slice)
        write_slice<Interp, Overdub>(b, run, in, pos, slice, hint);
    else
    {
        int base = 0;
        for (; base + slice <= n; base += slice)
            write_slice<Interp, Overdub>(b, run, in + base, pos + base, slice,
                                         hint_for(pos + base, slice));
        if (base < n)
            write_slice<Interp, Overdub>(b, run, in + base, pos + base, n - base,
                                         hint_for(pos + base, n - base));
    }

    x->pending_point = run.point < 0 ? -1 : run.point; // no_run is the only negative one
    x->run_count = run.count;
    x->run_sum = run.sum;
}

// What the usual block's short path did: wrote the block, found it starting
// away from the pending point's neighbour (a head beyond the end, or a jump), or
// left it to the slices.
enum class Usual
{
    written,
    elsewhere,
    slices,
};

// The host's usual block, one whole slice, behind its hint (dir): when its
// points run on from the pending one, the consecutive writer takes it straight
// from the record, with none of the slices' set-up (a consecutive slice fills
// nothing: only overdub matters here). A run that the slices would drop or whose
// count they would clamp, like every block that does not run on, is left to them.
template <bool Overdub>
[[gnu::always_inline]] inline Usual write_usual_block(t_scrivel *x, const t_sample *in,
                                                      const t_sample *pos, int32_t dir,
                                                      long &first)
{
    const long size = x->table_size;
    const long pending = x->pending_point;
    const long count = x->run_count;
    if (!(static_cast<unsigned long>(pending) < static_cast<unsigned long>(size) &&
          static_cast<unsigned long>(count) - 1u <
              static_cast<unsigned long>(LONG_MAX - slice) &&
          ends_on_points(pos, slice)))
        return Usual::slices;
    // The pending point's neighbour, round the end if need be.
    first = pending + dir;
    if (static_cast<unsigned long>(first) >= static_cast<unsigned long>(size))
        first = first < 0 ? size - 1 : 0;
#if SCRIVEL_LANES_WASM_SIMD
    // (Beyond the end as well, with no window aimed: in WebAssembly the slices'
    // set-up is dear.)
    if (!consecutive_from(pos, slice, size, first, dir))
        return Usual::slices;
#else
    if (!starts_on(pos[0], first))
        return Usual::elsewhere;
    if (!runs_on_inside(pos, slice, size, first, dir))
        return Usual::slices;
#endif
    Run run{pending, count, x->run_sum};
    write_consecutive_inline<Overdub>(x->table, run, in, slice, first, dir);
    x->pending_point = run.point;
    x->run_count = run.count;
    x->run_sum = run.sum;
    return Usual::written;
}

// The same for the usual block of a head beyond the end (a counter), through the
// window's base, from the pending point's neighbour `first` (the record has been
// tested); then, or for any other block that starts elsewhere (a jump), the
// slices. Out of line, so that a head inside the table keeps its registers.
template <bool Interp, bool Overdub>
[[gnu::noinline]] void write_usual_beyond(t_scrivel *x, const t_sample *in,
                                          const t_sample *pos, long first, int32_t dir)
{
    const long size = x->table_size;
    t_sample base;
    if (base_below(static_cast<t_sample>(size), pos[0], base) &&
        starts_on(pos[0] - base, first) &&
        runs_on_beyond(pos, slice, size, base, first, dir))
    {
        Run run{x->pending_point, x->run_count, x->run_sum};
        write_consecutive_inline<Overdub>(x->table, run, in, slice, first, dir);
        x->pending_point = run.point;
        x->run_count = run.count;
        x->run_sum = run.sum;
        return;
    }
    write_slices<Interp, Overdub, true>(x, in, pos, slice, dir, false);
}

// Any block: the host's usual one behind its hint first, then the slices.
template <bool Interp, bool Overdub>
void write_block(t_scrivel *x, const t_sample *in, const t_sample *pos, int n)
{
    if (n == slice)
    {
        const Hint hint = hint_for(pos, slice);
        long first;
        if (hint.dir)
            switch (write_usual_block<Overdub>(x, in, pos, hint.dir, first))
            {
            case Usual::written:
                return;
            case Usual::elsewhere:
                return write_usual_beyond<Interp, Overdub>(x, in, pos, first, hint.dir);
            case Usual::slices:
                break;
            }
        write_slices<Interp, Overdub, true>(x, in, pos, slice, hint.dir, hint.moving);
    }
    else
        write_slices<Interp, Overdub, false>(x, in, pos, n, 0, false);
}

// The four modes, chosen by the flags once per block.
using Writer = void (*)(t_scrivel *, const t_sample *, const t_sample *, int);
constexpr Writer writers[2][2] = {{write_block<false, false>, write_block<false, true>},
                                  {write_block<true, false>, write_block<true, true>}};

#if SCRIVEL_LANES_WASM_SIMD
// WebAssembly SIMD: the usual block's short path here, before any call through
// a table. Behind write_block()'s table the engines made it dearer (V8 about 35
// instructions a block more; SpiderMonkey about twice the time of the whole
// block).
using Slices = void (*)(t_scrivel *, const t_sample *, const t_sample *, int, long, bool);
constexpr Slices whole_slices[2][2] = {
    {write_slices<false, false, true>, write_slices<false, true, true>},
    {write_slices<true, false, true>, write_slices<true, true, true>}};
#endif

} // namespace
} // namespace scrivel

extern "C" t_int *scrivel_perform(t_int *w)
{
    using namespace scrivel;
    t_scrivel *x = reinterpret_cast<t_scrivel *>(w[1]);
    const t_sample *const in = reinterpret_cast<t_sample *>(w[2]);
    const t_sample *const pos = reinterpret_cast<t_sample *>(w[3]);
    const int n = static_cast<int>(w[4]);
    if (!(x->table && x->table_size > 0))
        return w + 5;
#if SCRIVEL_LANES_WASM_SIMD
    if (n == slice)
    {
        // The hint's test for a head at one point a sample, as four comparisons
        // of the span with constants (no |span|: JavaScriptCore kept it in
        // memory, reloaded for each test).
        const t_sample span = pos[slice - 1] - pos[0];
        const int32_t dir = span > t_sample(61.5f) && span < t_sample(64.5f)     ? 1
                            : span < t_sample(-61.5f) && span > t_sample(-64.5f) ? -1
                                                                                 : 0;
        long first;
        if (dir && (x->overdub ? write_usual_block<true>(x, in, pos, dir, first)
                               : write_usual_block<false>(x, in, pos, dir, first)) ==
                       Usual::written)
            return w + 5;
        const Hint hint = dir ? Hint{dir, false} : hint_for(pos, slice);
        whole_slices[x->interp != 0][x->overdub != 0](x, in, pos, slice, hint.dir,
                                                      hint.moving);
        return w + 5;
    }
#endif
    writers[x->interp != 0][x->overdub != 0](x, in, pos, n);
    return w + 5;
}
