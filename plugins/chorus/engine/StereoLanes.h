#pragma once

// A left/right pair of floats processed side by side. On x86 it is one SSE2 register (lanes 2
// and 3 unused); elsewhere two plain floats. Only IEEE add, subtract, multiply and divide are
// used, lane by lane, so every lane equals the scalar formula computed on its own.

#include <cmath>
#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
    #define VORNEL_STEREO_LANES_SSE2 1
    #include <emmintrin.h>
#endif

// The per-sample steps are small lambdas used from two loops; they must be inlined so that the
// paired states stay in registers rather than behind the closure.
#if defined(__GNUC__) || defined(__clang__)
    #define CHORUS_INLINE_LAMBDA __attribute__((always_inline))
#else
    #define CHORUS_INLINE_LAMBDA
#endif

namespace chorus_lanes
{

#if VORNEL_STEREO_LANES_SSE2

struct Lanes
{
    __m128 v;

    static Lanes of(float left, float right) noexcept
    {
        return { _mm_unpacklo_ps(_mm_set_ss(left), _mm_set_ss(right)) };
    }
    static Lanes all(float x) noexcept { return { _mm_set1_ps(x) }; }

    float left() const noexcept { return _mm_cvtss_f32(v); }
    float right() const noexcept { return _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1))); }
};

inline Lanes operator+(Lanes a, Lanes b) noexcept { return { _mm_add_ps(a.v, b.v) }; }
inline Lanes operator-(Lanes a, Lanes b) noexcept { return { _mm_sub_ps(a.v, b.v) }; }
inline Lanes operator*(Lanes a, Lanes b) noexcept { return { _mm_mul_ps(a.v, b.v) }; }
inline Lanes operator/(Lanes a, Lanes b) noexcept { return { _mm_div_ps(a.v, b.v) }; }

inline Lanes abs(Lanes a) noexcept
{
    return { _mm_and_ps(a.v, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff))) };
}

// a when a is greater, else b; a NaN in a never wins.
inline Lanes maxOf(Lanes a, Lanes b) noexcept { return { _mm_max_ps(a.v, b.v) }; }

// x where it is finite, 0 where it is NaN or infinite.
inline Lanes finiteOrZero(Lanes x) noexcept
{
    const __m128 finite = _mm_cmple_ps(abs(x).v, _mm_set1_ps(3.40282347e+38f));
    return { _mm_and_ps(x.v, finite) };
}

struct IntPair
{
    int32_t left;
    int32_t right;
};

// Splits x into floor(x) and x - floor(x), as the scalar static_cast<int>(std::floor(x)) does.
inline void splitFloor(Lanes x, IntPair& whole, Lanes& fraction) noexcept
{
    __m128i t = _mm_cvttps_epi32(x.v);
    // Truncation rounds negative non-integers up: step those down by one (the mask is -1).
    const __m128 roundedUp = _mm_cmpgt_ps(_mm_cvtepi32_ps(t), x.v);
    t = _mm_add_epi32(t, _mm_castps_si128(roundedUp));
    fraction = { _mm_sub_ps(x.v, _mm_cvtepi32_ps(t)) };
    whole.left = _mm_cvtsi128_si32(t);
    whole.right = _mm_cvtsi128_si32(_mm_shuffle_epi32(t, _MM_SHUFFLE(1, 1, 1, 1)));
}

// The four interpolator taps of both voices for read positions r: xm1 = buf[r + 1],
// x0 = buf[r], x1 = buf[r - 1], x2 = buf[r - 2] (indices masked), with xm1 = x0 where the whole
// delay is below one sample. Equals DelayLine::writeAndRead's reads.
inline void gatherTaps(const float* bufL, int32_t maskL, int32_t rL, int32_t delayL, const float* bufR,
                       int32_t maskR, int32_t rR, int32_t delayR, Lanes& xm1, Lanes& x0, Lanes& x1, Lanes& x2) noexcept
{
    const int32_t startL = (rL - 2) & maskL;
    const int32_t startR = (rR - 2) & maskR;
    __m128 quadL, quadR; // x2, x1, x0, xm1 from low to high address
    if (startL <= maskL - 3 && startR <= maskR - 3 && delayL > 0 && delayR > 0)
    {
        // Usual case: the four taps lie side by side in each ring.
        quadL = _mm_loadu_ps(bufL + startL);
        quadR = _mm_loadu_ps(bufR + startR);
    }
    else
    {
        const float x0L = bufL[rL & maskL], x0R = bufR[rR & maskR];
        quadL = _mm_setr_ps(bufL[startL], bufL[(rL - 1) & maskL], x0L, delayL > 0 ? bufL[(rL + 1) & maskL] : x0L);
        quadR = _mm_setr_ps(bufR[startR], bufR[(rR - 1) & maskR], x0R, delayR > 0 ? bufR[(rR + 1) & maskR] : x0R);
    }
    const __m128 low = _mm_unpacklo_ps(quadL, quadR);  // x2L x2R x1L x1R
    const __m128 high = _mm_unpackhi_ps(quadL, quadR); // x0L x0R xm1L xm1R
    x2 = { low };
    x1 = { _mm_movehl_ps(low, low) };
    x0 = { high };
    xm1 = { _mm_movehl_ps(high, high) };
}

#else

struct Lanes
{
    float l;
    float r;

    static Lanes of(float left, float right) noexcept { return { left, right }; }
    static Lanes all(float x) noexcept { return { x, x }; }

    float left() const noexcept { return l; }
    float right() const noexcept { return r; }
};

inline Lanes operator+(Lanes a, Lanes b) noexcept { return { a.l + b.l, a.r + b.r }; }
inline Lanes operator-(Lanes a, Lanes b) noexcept { return { a.l - b.l, a.r - b.r }; }
inline Lanes operator*(Lanes a, Lanes b) noexcept { return { a.l * b.l, a.r * b.r }; }
inline Lanes operator/(Lanes a, Lanes b) noexcept { return { a.l / b.l, a.r / b.r }; }

inline Lanes abs(Lanes a) noexcept { return { std::fabs(a.l), std::fabs(a.r) }; }

inline Lanes maxOf(Lanes a, Lanes b) noexcept { return { a.l > b.l ? a.l : b.l, a.r > b.r ? a.r : b.r }; }

inline Lanes finiteOrZero(Lanes x) noexcept
{
    constexpr float largest = 3.40282347e+38f;
    return { std::fabs(x.l) <= largest ? x.l : 0.0f, std::fabs(x.r) <= largest ? x.r : 0.0f };
}

struct IntPair
{
    int32_t left;
    int32_t right;
};

inline void splitFloor(Lanes x, IntPair& whole, Lanes& fraction) noexcept
{
    whole.left = static_cast<int32_t>(std::floor(x.l));
    whole.right = static_cast<int32_t>(std::floor(x.r));
    fraction = { x.l - static_cast<float>(whole.left), x.r - static_cast<float>(whole.right) };
}

inline void gatherTaps(const float* bufL, int32_t maskL, int32_t rL, int32_t delayL, const float* bufR,
                       int32_t maskR, int32_t rR, int32_t delayR, Lanes& xm1, Lanes& x0, Lanes& x1, Lanes& x2) noexcept
{
    x0 = { bufL[rL & maskL], bufR[rR & maskR] };
    x1 = { bufL[(rL - 1) & maskL], bufR[(rR - 1) & maskR] };
    x2 = { bufL[(rL - 2) & maskL], bufR[(rR - 2) & maskR] };
    xm1 = { delayL > 0 ? bufL[(rL + 1) & maskL] : x0.l, delayR > 0 ? bufR[(rR + 1) & maskR] : x0.r };
}

#endif

} // namespace chorus_lanes
