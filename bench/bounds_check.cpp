// Every float, all 2^32 bit patterns (negative ones, NaNs and infinities too),
// through the consecutive check's bounds (position.h, runs_on()) for a few
// expected points, each float in turn in every lane of a round, against
// floor(q + 0.5) = e in exact arithmetic. Prints, per point and direction, the
// floats taken, those taken that land elsewhere (there must be none) and those
// refused that land there (only 0.49999997 for point 0, see position.h); exits
// with 1 on any other. About a minute per point and direction on x86-64.
// Usage: bounds_check [POINT ...] (by default 0, 1, 1000 and 2^22 - 1).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bounds_sweep.h"

int main(int argc, char **argv)
{
    std::vector<long> points = {0, 1, 1000, (1L << 22) - 1};
    if (argc > 1)
    {
        points.clear();
        for (int i = 1; i < argc; ++i)
            points.push_back(std::atol(argv[i]));
    }
    uint64_t total = 0;
    for (const long e : points)
        for (const int32_t dir : {1, -1})
        {
            uint64_t wrong = 0, taken = 0, elsewhere = 0, refused = 0;
            harness::sweep_bounds(e, dir, 0, uint64_t{1} << 32,
                                  [&](float q, bool passed)
                                  {
                                      const bool lands = harness::bounds_hold(q, e);
                                      wrong +=
                                          passed != harness::bounds_take_expected(q, e);
                                      taken += passed;
                                      elsewhere += passed && !lands;
                                      refused += !passed && lands;
                                      return true;
                                  });
            std::printf("point %ld, dir %+d: %llu floats taken, %llu of them landing "
                        "elsewhere, %llu refused that land there\n",
                        e, dir, static_cast<unsigned long long>(taken),
                        static_cast<unsigned long long>(elsewhere),
                        static_cast<unsigned long long>(refused));
            std::fflush(stdout);
            total += wrong;
        }
    return total == 0 ? 0 : 1;
}
