// Every float 0 <= q < 2^31 through the block pass's rounding (lanes.h), against
// floor(q + 0.5) in double; prints the number of mismatches, then the same for
// plain 0.5f for comparison. About 1.3 billion floats: a few seconds on x86-64,
// some minutes under qemu. Exits with 1 on any mismatch of the pass's rounding.
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "../tests/harness/bits.h"
#include "lanes.h"

namespace
{

constexpr uint32_t end_bits = 0x4f000000u; // 2^31

struct Count
{
    uint64_t pass = 0, half = 0;
};

void check(uint32_t first, uint32_t last, Count &count)
{
    using namespace scrivel::lanes;
    float q[width];
    int32_t got[width];
    const Ints unmarked = splat_int(0);
    for (uint32_t u = first; u < last; u += width)
    {
        for (int l = 0; l < width; ++l)
            q[l] = harness::from_bits<float>(u + static_cast<uint32_t>(l));
        store(got, nearest(load(q), unmarked));
        for (int l = 0; l < width; ++l)
        {
            const auto exact =
                static_cast<int32_t>(std::floor(static_cast<double>(q[l]) + 0.5));
            count.pass += got[l] != exact;
            count.half += static_cast<int32_t>(q[l] + 0.5f) != exact;
        }
    }
}

} // namespace

int main()
{
    Count total;
    check(0, end_bits, total);
    std::printf("floats 0 <= q < 2^31: %u\n", end_bits);
    std::printf("trunc(q + 0.49999997f) != floor(q + 0.5): %llu\n",
                static_cast<unsigned long long>(total.pass));
    std::printf("trunc(q + 0.5f) != floor(q + 0.5): %llu\n",
                static_cast<unsigned long long>(total.half));
    return total.pass == 0 ? 0 : 1;
}
