// A record and a table of words, driven through the perform routine exactly as
// the host's DSP chain calls it. Guard words on both sides catch stray writes.
#pragma once

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "bits.h"
#include "host_call.h"
#include "modes.h"
#include "scrivel.h"

namespace rig
{

constexpr long guard = 16;
// A NaN no arithmetic makes.
const t_float guard_value =
    harness::from_bits(sizeof(t_float) == 4 ? harness::Bits(0x7fa5a5a5u)
                                            : harness::Bits(0x7ff4a5a5a5a5a5a5ull));

struct Table
{
    std::vector<t_word> words;
    t_scrivel x{};

    explicit Table(long size, t_float initial = 0, bool interp = true,
                   bool overdub = false)
        : words(static_cast<size_t>(size + 2 * guard))
    {
        for (auto &w : words)
            w.w_float = guard_value;
        for (long i = 0; i < size; ++i)
            at(i) = initial;
        x.table = words.data() + guard;
        x.table_size = size;
        x.interp = interp;
        x.overdub = overdub;
        x.pending_point = -1;
    }

    Table(long size, t_float initial, const harness::Mode &mode)
        : Table(size, initial, mode.interp, mode.overdub)
    {
    }

    // A run left pending by earlier blocks, as the record may hold it.
    void pending(long prev, long count, t_float sum)
    {
        x.pending_point = prev;
        x.run_count = count;
        x.run_sum = sum;
    }

    long size() const
    {
        return static_cast<long>(words.size()) - 2 * guard;
    }

    t_float &at(long i)
    {
        return words[static_cast<size_t>(i + guard)].w_float;
    }

    std::vector<t_float> contents()
    {
        std::vector<t_float> out;
        for (long i = 0; i < size(); ++i)
            out.push_back(at(i));
        return out;
    }

    // One call of the DSP routine, as the host makes it.
    void block(const t_float *values, const t_float *positions, int n)
    {
        EXPECT_TRUE(harness::perform(x, values, positions, n))
            << "the routine did not return the slot after its arguments";
    }

    // The streams cut into blocks of `block_len` (the last one shorter).
    void run(const std::vector<t_float> &values, const std::vector<t_float> &positions,
             int block_len = 64)
    {
        ASSERT_EQ(values.size(), positions.size());
        for (size_t i = 0; i < values.size(); i += static_cast<size_t>(block_len))
        {
            size_t n = std::min(values.size() - i, static_cast<size_t>(block_len));
            block(values.data() + i, positions.data() + i, static_cast<int>(n));
        }
    }

    bool guards_intact()
    {
        for (long i = 0; i < guard; ++i)
            if (harness::bits(words[static_cast<size_t>(i)].w_float) !=
                    harness::bits(guard_value) ||
                harness::bits(words[words.size() - 1 - static_cast<size_t>(i)].w_float) !=
                    harness::bits(guard_value))
                return false;
        return true;
    }
};

// Bit-for-bit comparison that names the first differing point.
inline ::testing::AssertionResult same_bits(const std::vector<t_float> &got,
                                            const std::vector<t_float> &want)
{
    if (got.size() != want.size())
        return ::testing::AssertionFailure()
               << "sizes " << got.size() << " vs " << want.size();
    for (size_t i = 0; i < got.size(); ++i)
        if (harness::bits(got[i]) != harness::bits(want[i]))
            return ::testing::AssertionFailure()
                   << "point " << i << ": got " << got[i] << " (0x" << std::hex
                   << harness::bits(got[i]) << "), want " << std::dec << want[i] << " (0x"
                   << std::hex << harness::bits(want[i]) << ")";
    return ::testing::AssertionSuccess();
}

} // namespace rig
