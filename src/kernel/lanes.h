// The few vector operations the block pass and the consecutive check are written
// with, in four versions: SSE2 (every x86-64 build, and the 32-bit build with
// -msse2), NEON (aarch64, where it is always present), WebAssembly SIMD (a
// WebAssembly build with -msimd128) and plain C++ one lane wide (everything else,
// armv7 included: NEON is not in Debian's armhf baseline; and WebAssembly without
// -msimd128). The pass itself exists once, in position.h; the readable per-sample
// form of what it computes is settle(). Pd64's double samples have SSE2 versions of
// their own, two lanes wide (on x86-64 it halves the kernel's instructions at speed
// 1, see bench/README.md), and the plain one elsewhere.
#pragma once

#include <cstdint>
#include <cstring>

#include "sample.h"

// SCRIVEL_LANES_PLAIN picks the plain version anywhere, to test it on any host.
#if defined(SCRIVEL_LANES_PLAIN)
#elif PD_FLOATSIZE == 64 && (defined(__SSE2__) || defined(_M_X64))
#include <emmintrin.h>
#define SCRIVEL_LANES_SSE2_DOUBLE 1
#elif PD_FLOATSIZE != 32
#elif defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define SCRIVEL_LANES_SSE2 1
#elif defined(__aarch64__) && defined(__ARM_NEON)
#include <arm_neon.h>
#define SCRIVEL_LANES_NEON 1
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#define SCRIVEL_LANES_WASM_SIMD 1
#endif

namespace scrivel
{

// The largest float below 0.5. For every float 0 <= q < 2^31, trunc(q + this)
// in single precision equals floor(q + 0.5) in double (the exact point): below
// 2^23 the sum reaches the next whole number only when q + 0.5 does, and from
// 2^23 on q is whole and q + 0.49999997 rounds back to q. With 0.5f itself,
// 0.49999997 would give 1 and every odd q from 2^23 to 2^24 a tie rounded up to
// the even q + 1 (4.2 million floats). It relies on round-to-nearest, which the
// host never changes. tests/unit/kernel_rounding_tests.cpp checks whole binades
// and the edges of every binade; bench/rounding_check goes through all 1.3
// billion floats below 2^31.
constexpr float below_half = 0.49999997f;

// What a lane that the pass does not settle comes out as: far from every point,
// so that neither a stay nor a neighbour test can mistake it for one. It is the
// value SSE2's conversion gives a NaN, so that build marks a lane by making it NaN.
constexpr int32_t needs_locate = INT32_MIN;

namespace lanes
{

#if SCRIVEL_LANES_SSE2

constexpr int width = 4;
using Floats = __m128;
using Ints = __m128i;
// An unsigned bound on a float's bits, prepared for a signed comparison: SSE2
// compares only signed integers, so both sides get their sign bits flipped.
struct Bound
{
    __m128i below; // (limit - 1) ^ sign
};

inline Floats load(const float *p)
{
    return _mm_loadu_ps(p);
}
inline Floats splat(float f)
{
    return _mm_set1_ps(f);
}
inline Ints splat_int(int32_t i)
{
    return _mm_set1_epi32(i);
}
inline Floats minus(Floats a, Floats b)
{
    return _mm_sub_ps(a, b);
}
inline Bound bound_of(uint32_t limit)
{
    return Bound{_mm_set1_epi32(static_cast<int32_t>((limit - 1) ^ 0x80000000u))};
}
// All ones in the lanes whose bits are at or above the bound, as unsigned.
inline Ints at_or_above(Floats q, Bound b)
{
    return _mm_cmpgt_epi32(_mm_xor_si128(_mm_castps_si128(q), _mm_set1_epi32(INT32_MIN)),
                           b.below);
}
// floor(q + 0.5) where `marked` is clear, needs_locate where it is set: a marked
// lane is made NaN, which the conversion turns into INT32_MIN.
inline Ints nearest(Floats q, Ints marked)
{
    const Floats sum = _mm_add_ps(q, _mm_set1_ps(below_half));
    return _mm_cvttps_epi32(_mm_or_ps(sum, _mm_castsi128_ps(marked)));
}
// k - size in the lanes where k > top.
inline Ints wrap_once(Ints k, Ints top, Ints size)
{
    return _mm_sub_epi32(k, _mm_and_si128(_mm_cmpgt_epi32(k, top), size));
}
inline void store(int32_t *p, Ints k)
{
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p), k);
}
inline bool all_zero(Ints a)
{
    return _mm_movemask_epi8(_mm_cmpeq_epi32(a, _mm_setzero_si128())) == 0xffff;
}

// The consecutive check's steps (position.h): bounds counting up or down, and
// what is left of the bits of d = q - lo above those of the largest sample below
// 1.0, folded over the slice, so that one test at its end tells whether every
// d lay in [+0, 1). Here a saturating subtraction of 16-bit halves: the high
// half of d's bits is above 0x3f7f exactly when the bits are 0x3f800000 or more
// (1.0, NaN, infinity, and every negative d, -0.0 included), and the low half
// always saturates to 0.
using Excess = __m128i;
inline Floats plus(Floats a, Floats b)
{
    return _mm_add_ps(a, b);
}
inline Excess no_excess()
{
    return _mm_setzero_si128();
}
inline Excess excess(Floats d)
{
    return _mm_subs_epu16(_mm_castps_si128(d), _mm_set1_epi32(0x3f7fffff));
}
inline Excess fold(Excess a, Excess b)
{
    return _mm_or_si128(a, b);
}
inline bool below_one(Excess a)
{
    return all_zero(a);
}

#elif SCRIVEL_LANES_SSE2_DOUBLE

// Two doubles a vector. The points are int32 in the low two lanes of an Ints;
// the upper two lanes carry nothing, and neither store() nor all_zero() looks
// at them.
constexpr int width = 2;
using Floats = __m128d;
using Ints = __m128i;
// SSE2 has no 64-bit integer comparison, so the window's bound on the bits is
// tested as the double it is: for a q with its sign clear, bits(q) < limit
// exactly when q < that double. (A -0.0 passes as q >= 0 and lands on point 0,
// where the exact rule puts it too.)
struct Bound
{
    __m128d limit;
};

inline Floats load(const double *p)
{
    return _mm_loadu_pd(p);
}
inline Floats splat(double f)
{
    return _mm_set1_pd(f);
}
inline Ints splat_int(int32_t i)
{
    return _mm_set1_epi32(i);
}
inline Floats minus(Floats a, Floats b)
{
    return _mm_sub_pd(a, b);
}
inline Bound bound_of(uint64_t limit)
{
    double d;
    std::memcpy(&d, &limit, sizeof d);
    return Bound{_mm_set1_pd(d)};
}
// All ones (64 of them) in the lanes outside [0, limit): NaN included.
inline Ints at_or_above(Floats q, Bound b)
{
    const __m128d inside =
        _mm_and_pd(_mm_cmpge_pd(q, _mm_setzero_pd()), _mm_cmplt_pd(q, b.limit));
    return _mm_castpd_si128(_mm_andnot_pd(inside, _mm_castsi128_pd(_mm_set1_epi32(-1))));
}
// The exact rule, k = trunc(q) plus one when q - k >= 0.5 (both steps exact
// below 2^31), in the low two lanes. A marked lane is made NaN, which the
// conversion turns into INT32_MIN, and NaN - k is never >= 0.5.
inline Ints nearest(Floats q, Ints marked)
{
    const __m128d m = _mm_or_pd(q, _mm_castsi128_pd(marked));
    const __m128i k = _mm_cvttpd_epi32(m);
    const __m128d up = _mm_cmpge_pd(_mm_sub_pd(m, _mm_cvtepi32_pd(k)), _mm_set1_pd(0.5));
    // Each lane's 64-bit mask into the int32 lane of its point.
    return _mm_sub_epi32(
        k, _mm_shuffle_epi32(_mm_castpd_si128(up), _MM_SHUFFLE(3, 3, 2, 0)));
}
inline Ints wrap_once(Ints k, Ints top, Ints size)
{
    return _mm_sub_epi32(k, _mm_and_si128(_mm_cmpgt_epi32(k, top), size));
}
inline void store(int32_t *p, Ints k)
{
    _mm_storel_epi64(reinterpret_cast<__m128i *>(p), k);
}
inline bool all_zero(Ints a)
{
    return (_mm_movemask_epi8(_mm_cmpeq_epi32(a, _mm_setzero_si128())) & 0xff) == 0xff;
}

// The consecutive check's steps, as in single precision: the high 16 bits of a
// double's 64 are above 0x3fef exactly when its bits are those of 1.0 or more,
// and the three lower halves always saturate to 0. Both lanes count here.
using Excess = __m128i;
inline Floats plus(Floats a, Floats b)
{
    return _mm_add_pd(a, b);
}
inline Excess no_excess()
{
    return _mm_setzero_si128();
}
inline Excess excess(Floats d)
{
    return _mm_subs_epu16(_mm_castpd_si128(d),
                          _mm_set1_epi64x(static_cast<long long>(0x3fefffffffffffffull)));
}
inline Excess fold(Excess a, Excess b)
{
    return _mm_or_si128(a, b);
}
inline bool below_one(Excess a)
{
    return _mm_movemask_epi8(_mm_cmpeq_epi8(a, _mm_setzero_si128())) == 0xffff;
}

#elif SCRIVEL_LANES_NEON

constexpr int width = 4;
using Floats = float32x4_t;
using Ints = int32x4_t;
struct Bound
{
    uint32x4_t limit;
};

inline Floats load(const float *p)
{
    return vld1q_f32(p);
}
inline Floats splat(float f)
{
    return vdupq_n_f32(f);
}
inline Ints splat_int(int32_t i)
{
    return vdupq_n_s32(i);
}
inline Floats minus(Floats a, Floats b)
{
    return vsubq_f32(a, b);
}
inline Bound bound_of(uint32_t limit)
{
    return Bound{vdupq_n_u32(limit)};
}
inline Ints at_or_above(Floats q, Bound b)
{
    return vreinterpretq_s32_u32(vcgeq_u32(vreinterpretq_u32_f32(q), b.limit));
}
// NEON's conversion saturates (and gives 0 for a NaN), so the marker is put in
// after it.
inline Ints nearest(Floats q, Ints marked)
{
    const Ints k = vcvtq_s32_f32(vaddq_f32(q, vdupq_n_f32(below_half)));
    return vbslq_s32(vreinterpretq_u32_s32(marked), vdupq_n_s32(needs_locate), k);
}
inline Ints wrap_once(Ints k, Ints top, Ints size)
{
    return vsubq_s32(k, vandq_s32(vreinterpretq_s32_u32(vcgtq_s32(k, top)), size));
}
inline void store(int32_t *p, Ints k)
{
    vst1q_s32(p, k);
}
inline bool all_zero(Ints a)
{
    return vmaxvq_u32(vreinterpretq_u32_s32(a)) == 0;
}

// The consecutive check's steps: the bits of d themselves, folded with an
// unsigned maximum and tested once against those of 1.0 (every negative d,
// -0.0 included, NaN and infinity have bits above).
using Excess = uint32x4_t;
inline Floats plus(Floats a, Floats b)
{
    return vaddq_f32(a, b);
}
inline Excess no_excess()
{
    return vdupq_n_u32(0);
}
inline Excess excess(Floats d)
{
    return vreinterpretq_u32_f32(d);
}
inline Excess fold(Excess a, Excess b)
{
    return vmaxq_u32(a, b);
}
inline bool below_one(Excess a)
{
    return vmaxvq_u32(a) < 0x3f800000u;
}

#elif SCRIVEL_LANES_WASM_SIMD

// WebAssembly SIMD (-msimd128): like NEON, an unsigned comparison for the window
// and a saturating conversion (a NaN gives 0), so the marker is selected in after it.
constexpr int width = 4;
using Floats = v128_t;
using Ints = v128_t;
struct Bound
{
    v128_t limit;
};

inline Floats load(const float *p)
{
    return wasm_v128_load(p);
}
inline Floats splat(float f)
{
    return wasm_f32x4_splat(f);
}
inline Ints splat_int(int32_t i)
{
    return wasm_i32x4_splat(i);
}
inline Ints counting(int32_t first, int32_t stride)
{
    return wasm_i32x4_make(first, first + stride, first + 2 * stride, first + 3 * stride);
}
inline Floats minus(Floats a, Floats b)
{
    return wasm_f32x4_sub(a, b);
}
inline Ints add(Ints a, Ints b)
{
    return wasm_i32x4_add(a, b);
}
inline Ints bits_or(Ints a, Ints b)
{
    return wasm_v128_or(a, b);
}
inline Ints bits_xor(Ints a, Ints b)
{
    return wasm_v128_xor(a, b);
}
inline Bound bound_of(uint32_t limit)
{
    return Bound{wasm_u32x4_splat(limit)};
}
inline Ints at_or_above(Floats q, Bound b)
{
    return wasm_u32x4_ge(q, b.limit);
}
inline Ints nearest(Floats q, Ints marked)
{
    const Ints k =
        wasm_i32x4_trunc_sat_f32x4(wasm_f32x4_add(q, wasm_f32x4_splat(below_half)));
    return wasm_v128_bitselect(wasm_i32x4_splat(needs_locate), k, marked);
}
inline Ints wrap_once(Ints k, Ints top, Ints size)
{
    return wasm_i32x4_sub(k, wasm_v128_and(wasm_i32x4_gt(k, top), size));
}
inline void store(int32_t *p, Ints k)
{
    wasm_v128_store(p, k);
}
inline bool all_zero(Ints a)
{
    return !wasm_v128_any_true(a);
}

#else

// One lane: the same operations on plain numbers, with masks as 0 or -1, in the
// host's sample type.
constexpr int width = 1;
using Floats = t_sample;
using Ints = int32_t;
struct Bound
{
    sample_bits limit;
};

inline Floats load(const t_sample *p)
{
    return *p;
}
inline Floats splat(t_sample f)
{
    return f;
}
inline Ints splat_int(int32_t i)
{
    return i;
}
inline Floats minus(Floats a, Floats b)
{
    return a - b;
}
inline Bound bound_of(sample_bits limit)
{
    return Bound{limit};
}
inline Ints at_or_above(Floats q, Bound b)
{
    return bits_of(q) >= b.limit ? -1 : 0;
}
// A marked lane is never converted: it may be a NaN or beyond any integer. In
// single precision one addition rounds (see below_half); a double takes the
// exact rule itself.
inline Ints nearest(Floats q, Ints marked)
{
    if (marked)
        return needs_locate;
#if PD_FLOATSIZE == 32
    return static_cast<Ints>(q + below_half);
#else
    return nearest_point(q);
#endif
}
inline Ints wrap_once(Ints k, Ints top, Ints size)
{
    return k > top ? k - size : k;
}
inline void store(int32_t *p, Ints k)
{
    *p = k;
}
inline bool all_zero(Ints a)
{
    return a == 0;
}

// The consecutive check's steps: the bits of d, folded with an unsigned maximum
// and tested once against those of 1.0 in the sample type.
using Excess = sample_bits;
inline Floats plus(Floats a, Floats b)
{
    return a + b;
}
inline Excess no_excess()
{
    return 0;
}
inline Excess excess(Floats d)
{
    return bits_of(d);
}
inline Excess fold(Excess a, Excess b)
{
    return a > b ? a : b;
}
inline bool below_one(Excess a)
{
    return a < bits_of(t_sample(1));
}

#endif

} // namespace lanes
} // namespace scrivel
