// The bits of a sample and the sample of given bits: 32 of them in Pd's usual
// build, 64 in Pd64's. Results are compared by their bits, which tell -0.0 from
// 0.0 and one NaN from another.
#pragma once

#include <cstring>

#include "sample.h"

namespace harness
{

using Bits = scrivel::sample_bits;

inline Bits bits(t_float f)
{
    return scrivel::bits_of(f);
}

// In t_float unless asked for another type (float, for the block pass's
// single-precision lanes).
template <typename T = t_float> T from_bits(typename scrivel::Sample<T>::Bits u)
{
    T f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

} // namespace harness
