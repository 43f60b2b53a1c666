#pragma once

// The chorus's chunk-wide helpers on the shared left/right lanes: delay splitting, the mix law,
// the dry/wet sum and the interpolator taps. As the lanes themselves, every lane equals the
// scalar formula computed on its own.

#include "shared/dsp/StereoLanes.h"

#include <cmath>
#include <cstdint>

// The per-sample steps are small lambdas used from two loops; they must be inlined so that the
// paired states stay in registers rather than behind the closure.
#if defined(__GNUC__) || defined(__clang__)
    #define CHORUS_INLINE_LAMBDA __attribute__((always_inline))
#else
    #define CHORUS_INLINE_LAMBDA
#endif

namespace chorus_lanes
{
using vornel::dsp::abs;
using vornel::dsp::finiteOrZero;
using vornel::dsp::Lanes;
using vornel::dsp::maxOf;
using vornel::dsp::minOf;

#if VORNEL_STEREO_LANES_SSE2

// Splits n pairs of delays (in samples) into floor(x) and x - floor(x), as the scalar
// static_cast<int>(std::floor(x)) does. Arrays hold 2 * n values rounded up to a multiple of 4,
// 16-byte aligned.
inline void splitDelays(const float* samples, int n, int32_t* whole, float* fraction) noexcept
{
    for (int i = 0; i < 2 * n; i += 4)
    {
        const __m128 x = _mm_load_ps(samples + i);
        __m128i t = _mm_cvttps_epi32(x);
        // Truncation rounds negative non-integers up: step those down by one (the mask is -1).
        t = _mm_add_epi32(t, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(t), x)));
        _mm_store_si128(reinterpret_cast<__m128i*>(whole + i), t);
        _mm_store_ps(fraction + i, _mm_sub_ps(x, _mm_cvtepi32_ps(t)));
    }
}

// Dry and wet gain of one sample, laid out as dry, dry, wet, wet for mixDryWet.
struct MixGains
{
    __m128 v;
};

// The S-curved mix law (vornel::dsp::sCurveMix) for n smoothed mix values, four at a time. The
// input holds n values rounded up to a multiple of 4, 16-byte aligned.
inline void mixGains(const float* mixValues, int n, MixGains* gains) noexcept
{
    const __m128 one = _mm_set1_ps(1.0f), two = _mm_set1_ps(2.0f), half = _mm_set1_ps(0.5f);
    for (int i = 0; i < n; i += 4)
    {
        const __m128 m = _mm_load_ps(mixValues + i);
        const __m128 s = _mm_sub_ps(_mm_mul_ps(two, m), one);
        const __m128 c = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(one, _mm_mul_ps(abs({ s }).v, half)), s), half);
        const __m128 dry = _mm_mul_ps(_mm_add_ps(one, c), _mm_sub_ps(one, c));
        const __m128 wet = _mm_mul_ps(c, _mm_sub_ps(two, c));
        const __m128 low = _mm_unpacklo_ps(dry, wet);  // d0 w0 d1 w1
        const __m128 high = _mm_unpackhi_ps(dry, wet); // d2 w2 d3 w3
        const int count = n - i;
        gains[i].v = _mm_shuffle_ps(low, low, _MM_SHUFFLE(1, 1, 0, 0));
        if (count > 1)
            gains[i + 1].v = _mm_shuffle_ps(low, low, _MM_SHUFFLE(3, 3, 2, 2));
        if (count > 2)
            gains[i + 2].v = _mm_shuffle_ps(high, high, _MM_SHUFFLE(1, 1, 0, 0));
        if (count > 3)
            gains[i + 3].v = _mm_shuffle_ps(high, high, _MM_SHUFFLE(3, 3, 2, 2));
    }
}

// x * dryGain + d * wetGain for both channels.
inline Lanes mixDryWet(Lanes x, Lanes d, const MixGains& g) noexcept
{
    const __m128 products = _mm_mul_ps(_mm_movelh_ps(x.v, d.v), g.v);
    return { _mm_add_ps(products, _mm_movehl_ps(products, products)) };
}

// The four interpolator taps of both voices for read positions r: xm1 = buf[r + 1],
// x0 = buf[r], x1 = buf[r - 1], x2 = buf[r - 2] (indices masked), with xm1 = x0 where the whole
// delay is below one sample; as DelayLine::writeAndRead reads them.
inline void gatherTaps(const float* bufL, const float* bufR, int32_t mask, int32_t rL, int32_t delayL, int32_t rR,
                       int32_t delayR, Lanes& xm1, Lanes& x0, Lanes& x1, Lanes& x2) noexcept
{
    const int32_t startL = (rL - 2) & mask;
    const int32_t startR = (rR - 2) & mask;
    __m128 quadL, quadR; // x2, x1, x0, xm1 from low to high address
    if (startL <= mask - 3 && startR <= mask - 3 && delayL > 0 && delayR > 0)
    {
        // Usual case: the four taps lie side by side in each ring.
        quadL = _mm_loadu_ps(bufL + startL);
        quadR = _mm_loadu_ps(bufR + startR);
    }
    else
    {
        const float x0L = bufL[rL & mask], x0R = bufR[rR & mask];
        quadL = _mm_setr_ps(bufL[startL], bufL[(rL - 1) & mask], x0L, delayL > 0 ? bufL[(rL + 1) & mask] : x0L);
        quadR = _mm_setr_ps(bufR[startR], bufR[(rR - 1) & mask], x0R, delayR > 0 ? bufR[(rR + 1) & mask] : x0R);
    }
    const __m128 low = _mm_unpacklo_ps(quadL, quadR);  // x2L x2R x1L x1R
    const __m128 high = _mm_unpackhi_ps(quadL, quadR); // x0L x0R xm1L xm1R
    x2 = { low };
    x1 = { _mm_movehl_ps(low, low) };
    x0 = { high };
    xm1 = { _mm_movehl_ps(high, high) };
}

#else

inline void splitDelays(const float* samples, int n, int32_t* whole, float* fraction) noexcept
{
    for (int i = 0; i < 2 * n; ++i)
    {
        whole[i] = static_cast<int32_t>(std::floor(samples[i]));
        fraction[i] = samples[i] - static_cast<float>(whole[i]);
    }
}

struct MixGains
{
    float dry;
    float wet;
};

inline void mixGains(const float* mixValues, int n, MixGains* gains) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const auto g = vornel::dsp::sCurveMix(mixValues[i]);
        gains[i] = { g.dryGain, g.wetGain };
    }
}

inline Lanes mixDryWet(Lanes x, Lanes d, const MixGains& g) noexcept
{
    return { x.l * g.dry + d.l * g.wet, x.r * g.dry + d.r * g.wet };
}

inline void gatherTaps(const float* bufL, const float* bufR, int32_t mask, int32_t rL, int32_t delayL, int32_t rR,
                       int32_t delayR, Lanes& xm1, Lanes& x0, Lanes& x1, Lanes& x2) noexcept
{
    x0 = { bufL[rL & mask], bufR[rR & mask] };
    x1 = { bufL[(rL - 1) & mask], bufR[(rR - 1) & mask] };
    x2 = { bufL[(rL - 2) & mask], bufR[(rR - 2) & mask] };
    xm1 = { delayL > 0 ? bufL[(rL + 1) & mask] : x0.l, delayR > 0 ? bufR[(rR + 1) & mask] : x0.r };
}

#endif

} // namespace chorus_lanes
