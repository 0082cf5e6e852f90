// Fuzzes the DSP routine: the bytes choose a table, the flags, a pending run
// (possibly one the table cannot hold), block lengths and the value and position
// streams. The table is allocated to its exact size, so AddressSanitizer stops at
// the first word written or read outside it; the results must match the plain
// model bit for bit, except that any NaN matches any NaN. The same fuzzer runs
// on the kernel for Pd64 (kernel_fuzz_64), in double.
//
// Two forms of input, one program each. The raw form (kernel_fuzz) reads every
// sample from the bytes. The motion form (kernel_motion_fuzz, built with
// SCRIVEL_FUZZ_MOTIONS) reads a list of head motions: where a glide passes
// through a position, at which of its samples, its speed, its length, the lift
// after it, the length of its blocks, its values. A few bytes make a head that
// runs a whole slice down into a lift or through ties, which random samples
// almost never do.
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "bits.h"
#include "host_call.h"
#include "motions.h"
#include "reference.h"
#include "scrivel.h"

namespace
{

using harness::Bits;
using harness::bits;
using harness::from_bits;

// Compares bit patterns because == would take 0.0 and -0.0 for equal; here they count as a
// mismatch.
bool same(t_float a, t_float b)
{
    return bits(a) == bits(b) || (std::isnan(a) && std::isnan(b));
}

// %a prints the value exactly, and the raw bits tell one NaN from another. Callers comparing a
// single field pass -1 as the index. abort() is what makes libFuzzer report and keep the input.
[[noreturn]] void fail(const char *what, long i, t_float got, t_float want)
{
    std::fprintf(stderr, "mismatch: %s [%ld]: got %a (0x%llx), want %a (0x%llx)\n", what,
                 i, static_cast<double>(got), static_cast<unsigned long long>(bits(got)),
                 static_cast<double>(want), static_cast<unsigned long long>(bits(want)));
    std::abort();
}

[[noreturn]] void fail(const char *what, long got, long want)
{
    std::fprintf(stderr, "mismatch: %s: got %ld, want %ld\n", what, got, want);
    std::abort();
}

long table_size(FuzzedDataProvider &in)
{
    switch (in.ConsumeIntegralInRange(0, 7))
    {
    case 0:
        return 0;
    case 1:
        return 1;
    case 2:
    case 3:
        return in.ConsumeIntegralInRange<long>(2, 9);
    case 4:
    case 5:
        return in.ConsumeIntegralInRange<long>(10, 200);
    case 6:
        return in.ConsumeIntegralInRange<long>(200, 5000);
    default:
        return in.ConsumeIntegralInRange<long>(5000, 70000);
    }
}

// Besides points inside the table this draws ones it cannot hold: for size 10, case 4 gives 10 to
// 13, just past the last point, 9.
long pending_point(FuzzedDataProvider &in, long size)
{
    switch (in.ConsumeIntegralInRange(0, 7))
    {
    case 0:
    case 1:
        return -1;
    case 2:
    case 3:
        // An empty table would make the range 0 to -1, and the provider aborts when the minimum
        // exceeds the maximum.
        return size > 0 ? in.ConsumeIntegralInRange<long>(0, size - 1) : 0;
    case 4:
        return size + in.ConsumeIntegralInRange<long>(0, 3);
    case 5:
        return in.PickValueInArray({LONG_MAX, LONG_MIN, -2L, LONG_MIN + 1});
    default:
        return in.ConsumeIntegral<long>();
    }
}

long pending_count(FuzzedDataProvider &in)
{
    switch (in.ConsumeIntegralInRange(0, 3))
    {
    case 0:
        return in.ConsumeIntegralInRange<long>(1, 1000);
    case 1:
        // Close enough to LONG_MAX that a run continued for up to 5000 more samples reaches the
        // limit of long.
        return LONG_MAX - in.ConsumeIntegralInRange<long>(0, 5000);
    case 2:
        return in.PickValueInArray({0L, 1L, LONG_MAX, LONG_MIN});
    default:
        return in.ConsumeIntegral<long>();
    }
}

t_float value(FuzzedDataProvider &in)
{
    if (in.ConsumeBool())
        return from_bits(in.ConsumeIntegral<Bits>());
    // Multiples of 1/8 from -8 to 8, which t_float holds exactly; the other branch yields any bit
    // pattern, NaNs and infinities included.
    return static_cast<t_float>(in.ConsumeIntegralInRange(-64, 64)) * 0.125f;
}

// Mostly a head that moves about the table and just past its ends, so runs,
// fills and wraps all happen; sometimes any t_float at all.
t_float position(FuzzedDataProvider &in, long size, t_float &head)
{
    // An empty table counts as one point, so the jump range in case 2 keeps a width.
    const double end = static_cast<double>(size > 0 ? size : 1);
    switch (in.ConsumeIntegralInRange(0, 15))
    {
    case 0:
        return from_bits(in.ConsumeIntegral<Bits>());
    case 1:
        return in.PickValueInArray({NAN, -NAN, INFINITY, -INFINITY, -0.0f, 0.0f, FLT_MAX,
                                    -FLT_MAX, 1e-45f, -1e-45f, FLT_MIN, 2147483648.0f,
                                    9223372036854775808.0f, 1e30f, -1.0f});
    case 2:
        // A jump moves the head itself, so later steps go on from there. With 100 points it lands
        // between -10 and 300.
        head =
            static_cast<t_float>(in.ConsumeFloatingPointInRange(-0.1 * end, 3.0 * end));
        return head;
    case 3:
        return static_cast<t_float>(in.ConsumeIntegralInRange(0, 8)) * 0.5f;
    default:
        // Twelve draws in sixteen come here: quarter-point steps, at most 6 points either way. The
        // head is not clamped, so it can drift off either end and come back.
        head += static_cast<t_float>(in.ConsumeIntegralInRange(-24, 24)) * 0.25f;
        return head;
    }
}

int block_length(FuzzedDataProvider &in)
{
    switch (in.ConsumeIntegralInRange(0, 3))
    {
    case 0:
        return in.ConsumeIntegralInRange(1, 4);
    case 1:
    case 2:
        return in.ConsumeIntegralInRange(5, 300);
    default:
        return in.PickValueInArray({64, 256, 257, 1024, 4096});
    }
}

// One block through the model (when the kernel writes) and the kernel.
void run_block(reference::Model<t_float> &model, t_scrivel &x, bool writes,
               const t_sample *v, const t_sample *p, int n)
{
    // The streams' own buffers are exact too: no read past their end goes unseen.
    std::unique_ptr<t_sample[]> vb(new t_sample[static_cast<size_t>(n)]);
    std::unique_ptr<t_sample[]> pb(new t_sample[static_cast<size_t>(n)]);
    std::copy(v, v + n, vb.get());
    std::copy(p, p + n, pb.get());
    if (writes)
    {
        model.begin_block(n);
        for (int i = 0; i < n; ++i)
            model.sample(vb[static_cast<size_t>(i)], pb[static_cast<size_t>(i)]);
    }
    if (!harness::perform(x, vb.get(), pb.get(), n))
        std::abort();
}

// The raw form: each block's length, then each sample's value and position.
void raw_blocks(FuzzedDataProvider &in, reference::Model<t_float> &model, t_scrivel &x,
                long size, bool writes)
{
    t_float head = 0;
    std::vector<t_sample> v, p;
    while (in.remaining_bytes() > 0)
    {
        const int n = block_length(in);
        v.resize(static_cast<size_t>(n));
        p.resize(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
        {
            v[static_cast<size_t>(i)] = value(in);
            p[static_cast<size_t>(i)] = position(in, size, head);
        }
        run_block(model, x, writes, v.data(), p.data(), n);
    }
}

// The motion form. A glide passes through a position at one of its samples: in
// the table on a whole point, a tie, a quarter or anywhere; a fraction below 0;
// beyond the end by whole table lengths; or anywhere at all.
double motion_at(FuzzedDataProvider &in, long size)
{
    const double n = static_cast<double>(size > 0 ? size : 1);
    const double frac = in.PickValueInArray({0.0, 0.5, 0.25, 0.75, 0.3});
    switch (in.ConsumeIntegralInRange(0, 5))
    {
    case 0:
    case 1:
        return static_cast<double>(in.ConsumeIntegralInRange<long>(0, size)) + frac;
    case 2:
        return in.PickValueInArray({-0.25, -0.5, -0.75, -1e-9, -0.0});
    case 3:
        return n * static_cast<double>(in.ConsumeIntegralInRange(1, 4)) +
               static_cast<double>(in.ConsumeIntegralInRange(-3, 3)) + frac;
    case 4:
        return n * static_cast<double>(in.ConsumeIntegralInRange<long>(5, 1L << 20)) +
               frac;
    default:
        return in.ConsumeFloatingPointInRange(-2.0 * n, 4.0 * n);
    }
}

// The speeds patches use, either way, half the table, a still head, or any.
double motion_speed(FuzzedDataProvider &in, long size)
{
    const double sign = in.ConsumeBool() ? -1.0 : 1.0;
    switch (in.ConsumeIntegralInRange(0, 3))
    {
    case 0:
    case 1:
        return sign * in.PickValueInArray({1.0, 0.5, 2.0, 1.0 / 3, 0.25, 0.0, 3.7, 16.0});
    case 2:
        return sign * static_cast<double>((size >> 1) + in.ConsumeIntegralInRange(-2, 2));
    default:
        return in.ConsumeFloatingPointInRange(-70.0, 70.0);
    }
}

void motion_blocks(FuzzedDataProvider &in, reference::Model<t_float> &model, t_scrivel &x,
                   long size, bool writes)
{
    std::vector<t_sample> v, p;
    while (in.remaining_bytes() > 0 && p.size() < 20000)
    {
        motions::Motion m{};
        const int block = in.ConsumeBool() ? 64 : block_length(in);
        m.at = motion_at(in, size);
        m.speed = motion_speed(in, size);
        // A whole number of blocks, give or take a sample or two (so that what
        // happens at the glide's last sample falls at a block's end or beside
        // it), or any length.
        if (in.ConsumeBool())
            m.length =
                std::max(1L, std::min(4096L, block * in.ConsumeIntegralInRange(1L, 3L)) +
                                 in.ConsumeIntegralInRange(-2L, 2L));
        else
            m.length = in.ConsumeIntegralInRange(1, 200);
        // The position is at the first sample, the last (a glide that ends
        // there: a head going down onto -0.25), or one between.
        switch (in.ConsumeIntegralInRange(0, 2))
        {
        case 0:
            m.anchor = 0;
            break;
        case 1:
            m.anchor = m.length - 1;
            break;
        default:
            m.anchor = in.ConsumeIntegralInRange<long>(0, m.length - 1);
        }
        m.lift = in.ConsumeBool() ? 0 : in.ConsumeIntegralInRange(1, 130);
        // Values on a line, exact in either sample type, or random words.
        const bool random_values = in.ConsumeIntegralInRange(0, 7) == 0;
        const t_float first = value(in), step = value(in);
        const size_t from = p.size();
        motions::append(p, m);
        for (size_t i = from; i < p.size(); ++i)
            v.push_back(random_values ? value(in)
                                      : first + step * static_cast<t_float>(i - from));
        // This motion's samples in blocks of its length (the first one may
        // take what is left of the previous motion's).
        for (size_t i = from; i < p.size();)
        {
            const int len =
                static_cast<int>(std::min(p.size() - i, static_cast<size_t>(block)));
            run_block(model, x, writes, v.data() + i, p.data() + i, len);
            i += static_cast<size_t>(len);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t length)
{
    FuzzedDataProvider in(data, length);
    const long size = table_size(in);
    const bool bound = in.ConsumeIntegralInRange(0, 15) != 0;

    std::unique_ptr<t_word[]> words(new t_word[static_cast<size_t>(size)]);
    std::vector<t_float> model_table(static_cast<size_t>(size));
    const bool noisy = in.ConsumeBool();
    for (long i = 0; i < size; ++i)
        model_table[static_cast<size_t>(i)] = words[static_cast<size_t>(i)].w_float =
            noisy ? value(in) : 0.0f;

    std::unique_ptr<t_scrivel> x(new t_scrivel{});
    x->table = bound ? words.get() : nullptr;
    x->table_size = size;
    x->interp = in.ConsumeBool();
    x->overdub = in.ConsumeBool();
    x->pending_point = pending_point(in, size);
    x->run_count = pending_count(in);
    x->run_sum = value(in);
    const long prev0 = x->pending_point, count0 = x->run_count;
    const t_float sum0 = x->run_sum;

    // With no table (or none bound) the kernel must leave everything as it was.
    const bool writes = bound && size > 0;
    reference::Model<t_float> model{model_table, x->interp != 0, x->overdub != 0, {}};
    model.run = {x->pending_point, x->run_count, x->run_sum};

#if SCRIVEL_FUZZ_MOTIONS
    motion_blocks(in, model, *x, size, writes);
#else
    raw_blocks(in, model, *x, size, writes);
#endif

    if (!writes)
    {
        if (x->pending_point != prev0)
            fail("pending_point", x->pending_point, prev0);
        if (x->run_count != count0)
            fail("run_count", x->run_count, count0);
        if (bits(x->run_sum) != bits(sum0))
            fail("run_sum", -1, x->run_sum, sum0);
        for (long i = 0; i < size; ++i)
            if (bits(words[static_cast<size_t>(i)].w_float) !=
                bits(model_table[static_cast<size_t>(i)]))
                fail("untouched table", i, words[static_cast<size_t>(i)].w_float,
                     model_table[static_cast<size_t>(i)]);
        return 0;
    }
    for (long i = 0; i < size; ++i)
        if (!same(words[static_cast<size_t>(i)].w_float,
                  model_table[static_cast<size_t>(i)]))
            fail("table", i, words[static_cast<size_t>(i)].w_float,
                 model_table[static_cast<size_t>(i)]);
    if (x->pending_point != model.run.prev)
        fail("pending_point", x->pending_point, model.run.prev);
    if (x->run_count != model.run.count)
        fail("run_count", x->run_count, model.run.count);
    if (!same(x->run_sum, model.run.sum))
        fail("run_sum", -1, x->run_sum, model.run.sum);
    return 0;
}
