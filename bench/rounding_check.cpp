// Every float 0 <= q < 2^31 through the block pass's rounding (lanes.h), against
// floor(q + 0.5) in double; prints the number of mismatches, then the same for
// plain 0.5f for comparison. About 1.3 billion floats: a few seconds on x86-64,
// some minutes under qemu. Exits with 1 on any mismatch of the pass's rounding.
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "rounding_sweep.h"

namespace
{

constexpr uint32_t end_bits = 0x4f000000u; // 2^31

struct Count
{
    uint64_t pass = 0, half = 0;
};

void check(uint32_t first, uint32_t last, Count &count)
{
    harness::sweep_rounding(first, last,
                            [&](float q, int32_t point)
                            {
                                const auto exact = static_cast<int32_t>(
                                    std::floor(static_cast<double>(q) + 0.5));
                                count.pass += point != exact;
                                count.half += static_cast<int32_t>(q + 0.5f) != exact;
                                return true;
                            });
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
