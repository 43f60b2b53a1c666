#pragma once

// Four-lane single-precision kernels of the compressor: base-2 logarithm and exponential and
// the cube-root-of-tanh clipper. They replace the library calls of the per-sample formulas,
// agree with them to within a few ulp, and run four samples at a time on SSE2 or NEON through
// the compiler's vector extensions (GCC and Clang).

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vornel::compressor
{

typedef float Float4 __attribute__((vector_size(16)));
typedef int32_t Int4 __attribute__((vector_size(16)));

inline Float4 splat(float v) noexcept
{
    return Float4 { v, v, v, v };
}

inline Float4 load4(const float* p) noexcept
{
    Float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store4(float* p, Float4 v) noexcept
{
    std::memcpy(p, &v, sizeof v);
}

// Lane-wise mask ? a : b, bit by bit, so a NaN in the lane not chosen never leaks through.
inline Float4 select(Int4 mask, Float4 a, Float4 b) noexcept
{
    return (Float4)((mask & (Int4)a) | (~mask & (Int4)b));
}

// Both return b where either operand is NaN, as the SSE instructions do.
inline Float4 max4(Float4 a, Float4 b) noexcept
{
#if defined(__SSE2__)
    return (Float4)_mm_max_ps((__m128)a, (__m128)b);
#else
    return select(a > b, a, b);
#endif
}

inline Float4 min4(Float4 a, Float4 b) noexcept
{
#if defined(__SSE2__)
    return (Float4)_mm_min_ps((__m128)a, (__m128)b);
#else
    return select(a < b, a, b);
#endif
}

// True when every lane of the comparison result is set.
inline bool allLanes(Int4 mask) noexcept
{
#if defined(__SSE2__)
    return _mm_movemask_ps((__m128)mask) == 0xf;
#else
    return (mask[0] & mask[1] & mask[2] & mask[3]) != 0;
#endif
}

inline bool sameLanes(Float4 a, Float4 b) noexcept
{
    return allLanes(a == b);
}

inline Float4 abs4(Float4 v) noexcept
{
    return (Float4)((Int4)v & 0x7fffffff);
}

// log2 of a non-negative x, correctly rounded in nearly every case. The level feeds the
// envelope recursion, whose rounding in dB would turn any one-ulp difference here into a gain
// difference of up to 1e-6, so the series runs in double precision. Zero and denormals give
// about -127 instead of -inf: every caller only compares the result against far higher levels.
inline Float4 log2Approx(Float4 x) noexcept
{
    typedef double Double4 __attribute__((vector_size(32)));

    const Int4 bits = (Int4)x;
    Int4 exponent = (bits >> 23) - 126;
    const Float4 m = (Float4)((bits & 0x007fffff) | 0x3f000000); // [0.5, 1)
    const Int4 belowSqrtHalf = m < 0.70710678f;
    exponent += belowSqrtHalf; // -1 where the mantissa is doubled
    const Float4 f = select(belowSqrtHalf, m + m, m) - 1.0f; // exact, in [-0.29, 0.42)

    // log2(1 + f) = 2 / ln(2) * atanh(s) with s = f / (2 + f), |s| < 0.172.
    const Double4 fd = __builtin_convertvector(f, Double4);
    const Double4 s = fd / (fd + 2.0);
    const Double4 s2 = s * s;
    Double4 p = s2 * (1.0 / 15.0) + 1.0 / 13.0;
    p = p * s2 + 1.0 / 11.0;
    p = p * s2 + 1.0 / 9.0;
    p = p * s2 + 1.0 / 7.0;
    p = p * s2 + 1.0 / 5.0;
    p = p * s2 + 1.0 / 3.0;
    p = p * s2 + 1.0;
    const Double4 r = s * p * 2.8853900817779268 + __builtin_convertvector(exponent, Double4);
    return __builtin_convertvector(r, Float4);
}

// 2^y; y is clamped to [-126, 127], so the result is always a finite normal number.
inline Float4 exp2Approx(Float4 y) noexcept
{
    y = min4(max4(y, splat(-126.0f)), splat(127.0f));
    // Adding 1.5 * 2^23 rounds to the nearest integer and leaves it in the low mantissa bits.
    const float roundingMagic = 12582912.0f;
    const Float4 shifted = y + roundingMagic;
    const Int4 n = (Int4)shifted - (Int4)splat(roundingMagic);
    const Float4 f = y - (shifted - roundingMagic); // [-0.5, 0.5]
    Float4 p = 1.535336188319500E-4f * f + 1.339887440266574E-3f;
    p = p * f + 9.618437357674640E-3f;
    p = p * f + 5.550332471162809E-2f;
    p = p * f + 2.402264791363012E-1f;
    p = p * f + 6.931472028550421E-1f;
    p = p * f + 1.0f;
    return p * (Float4)((n + 127) << 23);
}

// Cube root of w in [0.55, 1]: a quadratic start (error 5.5e-4) and one Halley step.
inline Float4 cbrtNearOne(Float4 w) noexcept
{
    Float4 y = (-0.174052283f * w + 0.669628143f) * w + 0.504123628f;
    const Float4 y3 = y * y * y;
    // Halley's step in correction form keeps the rounding of y^3 out of the leading digits.
    y = y - y * (y3 - w) / (y3 + y3 + w);
    return min4(y, splat(1.0f));
}

// ceiling * cbrt(tanh((x / ceiling)^3)): odd, equal to x for small x and bounded by the ceiling.
// With t = (x / ceiling)^3 the cube root is taken of a number near 1 only: of tanh(t) / t for
// small |t| (times x / ceiling), of tanh(|t|) otherwise (times the sign).
inline Float4 cbrtTanhClip4(Float4 x, Float4 ceiling) noexcept
{
    const Float4 z = x / ceiling;
    const Float4 t = z * z * z;
    const Int4 small = abs4(t) < 0.625f;
    const Float4 t2 = t * t;
    Float4 p = -5.70498872745E-3f * t2 + 2.06390887954E-2f;
    p = p * t2 - 5.37397155531E-2f;
    p = p * t2 + 1.33314422036E-1f;
    p = p * t2 - 3.33332819422E-1f;
    const Float4 tanhOverT = p * t2 + 1.0f;
    // Signals well below the ceiling, the usual case, skip the exponential.
    if (allLanes(small))
        return ceiling * (z * cbrtNearOne(tanhOverT));

    // tanh(9.1) rounds to 1 in single precision, so clamping there keeps the exponential finite.
    const Float4 a = min4(abs4(t), splat(9.1f));
    const Float4 e = exp2Approx(a * 2.8853900817779268f); // exp(2a)
    const Float4 tanhA = 1.0f - 2.0f / (e + 1.0f);

    const Float4 signOfZ = (Float4)(((Int4)z & (int32_t)0x80000000) | (Int4)splat(1.0f));
    const Float4 w = select(small, tanhOverT, tanhA);
    const Float4 base = select(small, z, signOfZ);
    return ceiling * (base * cbrtNearOne(w));
}

// One sample of the clipper, computed by the same kernel the engine runs.
inline float cbrtTanhClip(float x, float ceiling) noexcept
{
    Float4 r = cbrtTanhClip4(splat(x), splat(ceiling));
    return r[0];
}

} // namespace vornel::compressor
