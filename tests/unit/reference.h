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

// The nearest point, ties up, mod n for a finite p >= 0, exactly: p = m * 2^e
// with an integer m of the type's digits, so below 1 ulp of 1 the point is m
// shifted right, plus one when the bits shifted out are half or more, and above
// the remainder is (m mod n) * (2^e mod n) mod n.
template <typename T> long point_of(T p, long n)
{
    constexpr int digits = std::numeric_limits<T>::digits; // 24 or 53
    int e = 0;
    const T f = std::frexp(p, &e); // p = f * 2^e, 0.5 <= f < 1
    const int64_t m = static_cast<int64_t>(std::ldexp(f, digits));
    e -= digits;                   // p = m * 2^e exactly
    if (e < 0)
    {
        const int shift = -e;
        if (shift > digits)
            return 0; // p < 0.5
        const int64_t k = (m >> shift) + ((m & ((int64_t{1} << shift) - 1)) >=
                                                  (int64_t{1} << (shift - 1))
                                              ? 1
                                              : 0);
        return static_cast<long>(k % n);
    }
    // n is a table size, below 2^31, so r * pow < 2^62 fits 64 bits on every build.
    int64_t r = m % n, pow = 1;
    for (int i = 0; i < e; ++i)
        pow = (pow * 2) % n;
    return static_cast<long>((r * pow) % n);
}

template <typename T> struct Model
{
    std::vector<T> &t;
    bool interp, overdub;
    State<T> s;

    long n() const
    {
        return static_cast<long>(t.size());
    }

    void write(long i, T value)
    {
        if (overdub)
            t[static_cast<size_t>(i)] = t[static_cast<size_t>(i)] + value;
        else
            t[static_cast<size_t>(i)] = value;
    }

    T mean() const
    {
        if (s.count == 1)
            return s.sum;
        return s.sum / static_cast<T>(s.count);
    }

    void fill(long j, long k, T m, T v)
    {
        long size = n();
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
        if (s.prev >= n() || s.prev < -1)
            s.prev = -1;
        if (s.count > LONG_MAX - block_len)
            s.count = LONG_MAX - block_len;
        if (s.count < 1)
            s.count = 1;
    }

    void sample(T v, T p)
    {
        if (p < 0)
        {
            if (s.prev >= 0)
            {
                write(s.prev, mean());
                s.sum = 0;
                s.prev = -1;
            }
            return;
        }
        if (std::isnan(p) || std::isinf(p))
            return;
        long k = point_of(p, n());
        if (s.prev == -1)
        {
            s.prev = k;
            s.count = 1;
            s.sum = v;
        }
        else if (k == s.prev)
        {
            s.count = s.count + 1;
            s.sum = s.sum + v;
        }
        else
        {
            T m = mean();
            write(s.prev, m);
            fill(s.prev, k, m, v);
            s.prev = k;
            s.count = 1;
            s.sum = v;
        }
    }
};

} // namespace reference
