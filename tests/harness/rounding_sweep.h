// The block pass's rounding (lanes.h) over the floats with bits [first, last),
// a vector at a time: visit(q, point) for each float q and the point the pass
// gives it. The rounding test runs it over whole binades, bench/rounding_check
// over all 1.3 billion floats below 2^31.
#pragma once

#include <cstdint>

#include "bits.h"
#include "lanes.h"

namespace harness
{

// Single precision only: Pd64's lanes hold doubles and round by the exact rule.
#if PD_FLOATSIZE == 32

// Returns false as soon as visit() does (it returns whether to go on).
template <typename Visit>
bool sweep_rounding(uint32_t first, uint32_t last, Visit &&visit)
{
    using namespace scrivel::lanes;
    float q[width];
    int32_t got[width];
    const Ints unmarked = splat_int(0);
    for (uint32_t u = first; u < last; u += width)
    {
        // A last vector short of width lanes repeats the first float.
        for (int l = 0; l < width; ++l)
            q[l] = from_bits<float>(u + static_cast<uint32_t>(l) < last ? u + l : first);
        store(got, nearest(load(q), unmarked));
        for (int l = 0; l < width; ++l)
            if (!visit(q[l], got[l]))
                return false;
    }
    return true;
}
#endif

} // namespace harness
