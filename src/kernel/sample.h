// What the position code knows of the host's sample type: single precision in
// Pd's usual build, double in Pd64 (PD_FLOATSIZE 64). One description of each,
// so that the kernel is written once, on t_sample.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>

#include <m_pd.h>

namespace scrivel
{

template <typename T> struct Sample;

template <> struct Sample<float>
{
    using Bits = uint32_t;
    // A whole number of table lengths as an estimate from a position: the
    // integer that holds any such count below whole_below.
    using Whole = int32_t;
    // Every whole number below this is exact: where a window's base may lie.
    static constexpr double whole_below = 16777216.0; // 2^24
    // Tables up to this size have N - 0.5 and 2N - 0.5 exact in the type.
    static constexpr long exact_edges = 1L << 22;
    // Points below this have their halves e - 0.5 and e + 0.5 exact, and so
    // every sum of them and whole steps the consecutive check makes (below 2^23).
    static constexpr long exact_halves = 1L << 22;
};

template <> struct Sample<double>
{
    using Bits = uint64_t;
    using Whole = int64_t;
    static constexpr double whole_below = 9007199254740992.0; // 2^53
    // N - 0.5 and 2N - 0.5 are doubles for every table; the cap on points
    // (int32) is what limits the window (see window_for()).
    static constexpr long exact_edges = 0;
    // Every point (int32) has exact halves in double.
    static constexpr long exact_halves = std::numeric_limits<long>::max();
};

using sample_bits = Sample<t_sample>::Bits;

template <typename T> inline typename Sample<T>::Bits bits_of(T x)
{
    typename Sample<T>::Bits u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}

// The sign bit: a negative value, -0.0 or a NaN with it set has bits at or above.
template <typename T> constexpr typename Sample<T>::Bits sign_bit()
{
    return typename Sample<T>::Bits{1} << (8 * sizeof(T) - 1);
}

// The nearest point, ties up, for 0 <= q < 2^31 in either type: truncation is
// floor for q >= 0, and q - floor(q) is exact for every double (and so for
// every float widened to one). floor(q + 0.5) would not be: in double,
// 0.49999999999999994 + 0.5 rounds to 1.
inline int32_t nearest_point(double q)
{
    const int32_t k = static_cast<int32_t>(q);
    return k + (q - static_cast<double>(k) >= 0.5 ? 1 : 0);
}

} // namespace scrivel
