// A plain per-sample model of the object, written from the behaviour users are
// promised and sharing nothing with the kernel: it lists the visited points of a
// fill, then writes them; it finds the point of a position by integer arithmetic.
#pragma once

#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

namespace reference
{

struct State
{
    long prev = -1;
    long count = 0;
    float sum = 0;
};

// floor(p + 0.5) mod n for a finite p >= 0, exactly: p = m * 2^e with an
// integer m, so the remainder is (m mod n) * (2^e mod n) mod n.
inline long point_of(float p, long n)
{
    int e = 0;
    float f = std::frexp(p, &e); // p = f * 2^e, 0.5 <= f < 1
    int64_t m = static_cast<int64_t>(std::ldexp(static_cast<double>(f), 24));
    e -= 24;                                              // p = m * 2^e exactly
    if (e < 0)
    {
        // p < 2^24: p + 0.5 is exact in double and floor is the point.
        int64_t k = static_cast<int64_t>(std::floor(static_cast<double>(p) + 0.5));
        return static_cast<long>(k % n);
    }
    // n is a table size, below 2^31, so r * pow < 2^62 fits 64 bits on every build.
    int64_t r = m % n, pow = 1;
    for (int i = 0; i < e; ++i)
        pow = (pow * 2) % n;
    return static_cast<long>((r * pow) % n);
}

struct Model
{
    std::vector<float> &t;
    bool interp, overdub;
    State s;

    long n() const
    {
        return static_cast<long>(t.size());
    }

    void write(long i, float value)
    {
        if (overdub)
            t[static_cast<size_t>(i)] = t[static_cast<size_t>(i)] + value;
        else
            t[static_cast<size_t>(i)] = value;
    }

    float mean() const
    {
        if (s.count == 1)
            return s.sum;
        return s.sum / static_cast<float>(s.count);
    }

    void fill(long j, long k, float m, float v)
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
        float step = (v - m) / static_cast<float>(steps);
        float r = m;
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

    void sample(float v, float p)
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
            float m = mean();
            write(s.prev, m);
            fill(s.prev, k, m, v);
            s.prev = k;
            s.count = 1;
            s.sum = v;
        }
    }
};

} // namespace reference
