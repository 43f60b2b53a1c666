#pragma once

// Four-lane single-precision kernels of the compressor: base-2 logarithm and exponential and
// the cube-root-of-tanh clipper. They replace the library calls of the per-sample formulas,
// agree with them to within a few ulp, and run four samples at a time on the stereo-lanes
// layer's Quad.

#include "shared/dsp/StereoLanes.h"

#include <cstdint>

namespace vornel::compressor
{

using vornel::dsp::lanes::Quad;
using vornel::dsp::lanes::QuadDoubles;
using vornel::dsp::lanes::QuadInts;

// log2 of a non-negative x, correctly rounded in nearly every case. The level feeds the
// envelope recursion, whose rounding in dB would turn any one-ulp difference here into a gain
// difference of up to 1e-6, so the series runs in double precision. Zero and denormals give
// about -127 instead of -inf: every caller only compares the result against far higher levels.
inline Quad log2Approx(Quad x) noexcept
{
    const QuadInts bits = bitsOf(x);
    QuadInts exponent = (bits >> 23) - 126;
    const Quad m = fromBits((bits & 0x007fffff) | 0x3f000000); // [0.5, 1)
    const QuadInts belowSqrtHalf = lessThan(m, Quad::all(0.70710678f));
    exponent = exponent + belowSqrtHalf; // -1 where the mantissa is doubled
    const Quad f = select(belowSqrtHalf, m + m, m) - 1.0f; // exact, in [-0.29, 0.42)

    // log2(1 + f) = 2 / ln(2) * atanh(s) with s = f / (2 + f), |s| < 0.172.
    const QuadDoubles fd = toDoubles(f);
    const QuadDoubles s = fd / (fd + 2.0);
    const QuadDoubles s2 = s * s;
    QuadDoubles p = s2 * (1.0 / 15.0) + 1.0 / 13.0;
    p = p * s2 + 1.0 / 11.0;
    p = p * s2 + 1.0 / 9.0;
    p = p * s2 + 1.0 / 7.0;
    p = p * s2 + 1.0 / 5.0;
    p = p * s2 + 1.0 / 3.0;
    p = p * s2 + 1.0;
    return toFloats(s * p * 2.8853900817779268 + toDoubles(exponent));
}

// 2^y; y is clamped to [-126, 127], so the result is always a finite normal number.
inline Quad exp2Approx(Quad y) noexcept
{
    y = minOf(maxOf(y, Quad::all(-126.0f)), Quad::all(127.0f));
    // Adding 1.5 * 2^23 rounds to the nearest integer and leaves it in the low mantissa bits.
    const float roundingMagic = 12582912.0f;
    const Quad shifted = y + roundingMagic;
    const QuadInts n = bitsOf(shifted) - bitsOf(Quad::all(roundingMagic));
    const Quad f = y - (shifted - roundingMagic); // [-0.5, 0.5]
    Quad p = 1.535336188319500E-4f * f + 1.339887440266574E-3f;
    p = p * f + 9.618437357674640E-3f;
    p = p * f + 5.550332471162809E-2f;
    p = p * f + 2.402264791363012E-1f;
    p = p * f + 6.931472028550421E-1f;
    p = p * f + 1.0f;
    return p * fromBits((n + 127) << 23);
}

// Cube root of w in [0.55, 1]: a quadratic start (error 5.5e-4) and one Halley step.
inline Quad cbrtNearOne(Quad w) noexcept
{
    Quad y = (-0.174052283f * w + 0.669628143f) * w + 0.504123628f;
    const Quad y3 = y * y * y;
    // Halley's step in correction form keeps the rounding of y^3 out of the leading digits.
    y = y - y * (y3 - w) / (y3 + y3 + w);
    return minOf(y, Quad::all(1.0f));
}

// ceiling * cbrt(tanh((x / ceiling)^3)): odd, equal to x for small x and bounded by the ceiling.
// With t = (x / ceiling)^3 the cube root is taken of a number near 1 only: of tanh(t) / t for
// small |t| (times x / ceiling), of tanh(|t|) otherwise (times the sign).
inline Quad cbrtTanhClip4(Quad x, Quad ceiling) noexcept
{
    const Quad z = x / ceiling;
    const Quad t = z * z * z;
    const QuadInts small = lessThan(abs(t), Quad::all(0.625f));
    const Quad t2 = t * t;
    Quad p = -5.70498872745E-3f * t2 + 2.06390887954E-2f;
    p = p * t2 - 5.37397155531E-2f;
    p = p * t2 + 1.33314422036E-1f;
    p = p * t2 - 3.33332819422E-1f;
    const Quad tanhOverT = p * t2 + 1.0f;
    // Signals well below the ceiling, the usual case, skip the exponential.
    if (allLanes(small))
        return ceiling * (z * cbrtNearOne(tanhOverT));

    // tanh(9.1) rounds to 1 in single precision, so clamping there keeps the exponential finite.
    const Quad a = minOf(abs(t), Quad::all(9.1f));
    const Quad e = exp2Approx(a * 2.8853900817779268f); // exp(2a)
    const Quad tanhA = 1.0f - 2.0f / (e + 1.0f);

    const Quad signOfZ = fromBits((bitsOf(z) & static_cast<int32_t>(0x80000000)) | bitsOf(Quad::all(1.0f)));
    const Quad w = select(small, tanhOverT, tanhA);
    const Quad base = select(small, z, signOfZ);
    return ceiling * (base * cbrtNearOne(w));
}

// One sample of the clipper, computed by the same kernel the engine runs.
inline float cbrtTanhClip(float x, float ceiling) noexcept
{
    return cbrtTanhClip4(Quad::all(x), Quad::all(ceiling)).lane<0>();
}

} // namespace vornel::compressor
