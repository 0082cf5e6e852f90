// The plain model's table for given streams, for the C host: the same model
// (tests/harness/reference.h) as every other suite compares Pd's arrays with.
#include <vector>

#include "reference.h"

extern "C" void expected_table(float *table, long size, int interp, int overdub,
                               const float *values, const float *positions, long n)
{
    std::vector<float> t(table, table + size);
    const std::vector<float> v(values, values + n), p(positions, positions + n);
    reference::Model<float> model{t, interp != 0, overdub != 0, {}};
    model.run_blocks(v, p, 64);
    for (long i = 0; i < size; ++i)
        table[i] = t[static_cast<size_t>(i)];
}
