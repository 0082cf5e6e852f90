// The consecutive check on bounds (position.h, runs_on()) over the floats with
// bits [first, last), one float at a time against one expected point:
// visit(q, passed) for each float q and whether the check let it through as
// point e. Each float takes its turn in every lane of a round (every chain and
// lane of the check), the round's other positions being the points they expect
// themselves. The check's test runs it over whole binades and every binade's
// edges, bench/bounds_check over all 2^32 floats for a few points.
#pragma once

#include <cmath>
#include <cstdint>

#include "bits.h"
#include "position.h"

namespace harness
{

// Not in the WebAssembly SIMD build, whose check is its own.
#if !SCRIVEL_LANES_WASM_SIMD

// Whether the check takes q, at offset `at` of a round, for the point e in
// direction dir.
inline bool bounds_take(t_sample q, long e, int32_t dir, int at)
{
    constexpr int round = scrivel::RunOffsets::round;
    t_sample pos[round];
    const long first = e - dir * at;
    for (int i = 0; i < round; ++i)
        pos[i] = static_cast<t_sample>(first + dir * i);
    pos[at] = q;
    return scrivel::runs_on<false>(pos, round, 0, first, dir);
}

// Where q lands exactly: on e when it lies in [e - 0.5, e + 0.5), that is,
// floor(q + 0.5) = e (both bounds and q are doubles). A NaN lies nowhere.
inline bool bounds_hold(t_sample q, long e)
{
    const double x = q, point = static_cast<double>(e);
    return x >= point - 0.5 && x < point + 0.5;
}

// What the check must answer: whether q lands on e, but for the one position
// it refuses though it lands there, the largest sample below 0.5 for point 0
// (q + 0.5 is a tie that rounds to 1.0; such a slice takes the exact rule). It
// never takes a position that lands elsewhere.
inline bool bounds_take_expected(t_sample q, long e)
{
    const t_sample below_half = std::nextafter(t_sample(0.5), t_sample(0));
    return bounds_hold(q, e) && !(e == 0 && q == below_half);
}
#endif

// Single precision only: a double's bounds are tested at their edges.
#if PD_FLOATSIZE == 32 && !SCRIVEL_LANES_WASM_SIMD

// Returns false as soon as visit() does (it returns whether to go on). The
// bits run over [first, last) as unsigned: negative floats, NaNs and the
// infinities are bits too.
template <typename Visit>
bool sweep_bounds(long e, int32_t dir, uint64_t first, uint64_t last, Visit &&visit)
{
    constexpr int round = scrivel::RunOffsets::round;
    for (uint64_t u = first; u < last; ++u)
    {
        const t_sample q = from_bits<float>(static_cast<uint32_t>(u));
        if (!visit(q, bounds_take(q, e, dir, static_cast<int>(u % round))))
            return false;
    }
    return true;
}
#endif

} // namespace harness
