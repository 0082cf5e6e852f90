// A plain per-sample model of the object, written from the behaviour users are
// promised and sharing nothing with the kernel: it lists the visited points of a
// fill, then writes them; it finds the point of a position by integer arithmetic.
// It runs in either sample type, T: float for Pd, double for Pd64, every value
// operation in T.
#pragma once

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

namespace reference
{

template <typename T> struct State
{
    long prev = -1;
    long count = 0;
    T sum = 0;
};

// The nearest point, ties up, mod size for a finite p >= 0, exactly: p =
// mantissa * 2^e with an integer mantissa of the type's digits, so below 1 ulp of
// 1 the point is the mantissa shifted right, plus one when the bits shifted out
// are half or more, and above the remainder is (mantissa mod size) * (2^e mod
// size) mod size.
template <typename T> long point_of(T p, long size)
{
    constexpr int digits = std::numeric_limits<T>::digits; // 24 or 53
    int e = 0;
    const T f = std::frexp(p, &e); // p = f * 2^e, 0.5 <= f < 1
    const int64_t mantissa = static_cast<int64_t>(std::ldexp(f, digits));
    e -= digits; // p = mantissa * 2^e exactly
    if (e < 0)
    {
        const int shift = -e;
        if (shift > digits)
            return 0; // p < 0.5
        // The bits shifted out, against their value at one half.
        const int64_t dropped = mantissa & ((int64_t{1} << shift) - 1);
        const int64_t tie = int64_t{1} << (shift - 1);
        const int64_t k = (mantissa >> shift) + (dropped >= tie ? 1 : 0);
        return static_cast<long>(k % size);
    }
    // size is a table's, below 2^31, so rem * pow < 2^62 fits 64 bits on every build.
    int64_t rem = mantissa % size, pow = 1;
    for (int i = 0; i < e; ++i)
        pow = (pow * 2) % size;
    return static_cast<long>((rem * pow) % size);
}

template <typename T> struct Model
{
    std::vector<T> &table;
    bool interp, overdub;
    State<T> run; // the pending run

    long size() const
    {
        return static_cast<long>(table.size());
    }

    void write(long i, T value)
    {
        if (overdub)
            table[static_cast<size_t>(i)] = table[static_cast<size_t>(i)] + value;
        else
            table[static_cast<size_t>(i)] = value;
    }

    T mean() const
    {
        if (run.count == 1)
            return run.sum;
        return run.sum / static_cast<T>(run.count);
    }

    void fill(long j, long k, T m, T v)
    {
        const long size = this->size();
        long half = static_cast<long>(static_cast<double>(size) * 0.5);
        long d = k - j;
        std::vector<long> visit;
        long steps;
        if (d > 0 && d <= half)
        {
            steps = d;
            for (long i = j + 1; i < k; ++i)
                visit.push_back(i);
        }
        else if (d > 0)
        {
            steps = size - d;
            for (long i = j - 1; i >= 0; --i)
                visit.push_back(i);
            for (long i = size - 1; i > k; --i)
                visit.push_back(i);
        }
        else if (-d <= half)
        {
            steps = -d;
            for (long i = j - 1; i > k; --i)
                visit.push_back(i);
        }
        else
        {
            steps = size + d;
            for (long i = j + 1; i < size; ++i)
                visit.push_back(i);
            for (long i = 0; i < k; ++i)
                visit.push_back(i);
        }
        if (static_cast<long>(visit.size()) != steps - 1 && steps >= 1)
            std::abort();
        T step = (v - m) / static_cast<T>(steps);
        T r = m;
        for (long i : visit)
        {
            if (interp)
            {
                r = r + step;
                write(i, r);
            }
            else
                write(i, m);
        }
    }

    // What the object does at the start of every block with a run it cannot
    // finish in this table, and with a count about to overflow.
    void begin_block(int block_len)
    {
        if (run.prev >= size() || run.prev < -1)
            run.prev = -1;
        if (run.count > LONG_MAX - block_len)
            run.count = LONG_MAX - block_len;
        if (run.count < 1)
            run.count = 1;
    }

    void sample(T v, T p)
    {
        if (p < 0)
        {
            if (run.prev >= 0)
            {
                write(run.prev, mean());
                run.sum = 0;
                run.prev = -1;
            }
            return;
        }
        if (std::isnan(p) || std::isinf(p))
            return;
        long k = point_of(p, size());
        if (run.prev == -1)
        {
            run.prev = k;
            run.count = 1;
            run.sum = v;
        }
        else if (k == run.prev)
        {
            run.count = run.count + 1;
            run.sum = run.sum + v;
        }
        else
        {
            T m = mean();
            write(run.prev, m);
            fill(run.prev, k, m, v);
            run.prev = k;
            run.count = 1;
            run.sum = v;
        }
    }

    // The streams as the host delivers them, in blocks of block_len samples (as
    // far as both go).
    void run_blocks(const std::vector<T> &values, const std::vector<T> &positions,
                    int block_len)
    {
        for (size_t i = 0; i < values.size() && i < positions.size(); ++i)
        {
            if (i % static_cast<size_t>(block_len) == 0)
                begin_block(block_len);
            sample(values[i], positions[i]);
        }
    }
};

} // namespace reference
