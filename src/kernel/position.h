// From a position in table points to the point it addresses.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>

#include <m_pd.h>

namespace scrivel
{

enum class Landing
{
    point,  // the sample addresses a point
    stop,   // p < 0: the head is lifted
    ignore, // NaN or +inf: no point at all; the sample is skipped
};

// The exact rule, for any float: k = floor(p + 0.5) with p widened first (so
// 0.49999997 gives 0), reduced modulo N when k >= N. fmod is exact, so the
// result is the same on every build, even for positions far beyond a long.
inline Landing locate(t_float p, long size, long &point)
{
    if (p < 0)
        return Landing::stop;
    if (!(p <= FLT_MAX))
        return Landing::ignore;
    double k = std::floor(static_cast<double>(p) + 0.5);
    if (k >= static_cast<double>(size))
        k = std::fmod(k, static_cast<double>(size));
    point = static_cast<long>(k);
    return Landing::point;
}

// A point code the block pass leaves for positions it does not settle itself;
// far from every point, so no neighbour test can mistake it for one.
constexpr int32_t needs_locate = -(INT32_C(1) << 30);

// The block pass: positions into points in one branch-free sweep. It settles
// every position in [0, 2N) (and below 2^31), which covers a head inside the
// table and one just past its end; all else gets needs_locate.
inline void to_points(const t_sample *pos, int32_t *points, int n, long size)
{
    const double limit = std::fmin(2.0 * static_cast<double>(size), 2147483648.0);
    const int32_t n_points = static_cast<int32_t>(size);
    for (int i = 0; i < n; ++i)
    {
        const t_float p = pos[i];
        const double x = static_cast<double>(p) + 0.5;
        const bool settled = (p >= 0) & (x < limit);
        int32_t k = static_cast<int32_t>(settled ? x : 0.0);
        k -= k >= n_points ? n_points : 0;
        points[i] = settled ? k : needs_locate;
    }
}

} // namespace scrivel
