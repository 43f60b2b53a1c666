#pragma once

// A left/right pair of floats processed side by side, for the engines whose two channels run the
// same recursion. On x86 a pair is one SSE2 register (lanes 2 and 3 carry no result); elsewhere it
// is two plain floats. Only IEEE add, subtract, multiply, divide, min/max and exact conversions are
// used, lane by lane, so every lane equals the scalar formula computed on its own.

#include "shared/dsp/DspBlocks.h"

#include <cmath>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
    #define VORNEL_STEREO_LANES_SSE2 1
    #include <emmintrin.h>
#endif

namespace vornel::dsp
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
    // Two floats, left then right.
    static Lanes load(const float* p) noexcept
    {
        return { _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(p)) };
    }

    void store(float* p) const noexcept { _mm_storel_pi(reinterpret_cast<__m64*>(p), v); }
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

// a when a is greater (smaller), else b; a NaN in a never wins.
inline Lanes maxOf(Lanes a, Lanes b) noexcept { return { _mm_max_ps(a.v, b.v) }; }
inline Lanes minOf(Lanes a, Lanes b) noexcept { return { _mm_min_ps(a.v, b.v) }; }

// x where it is finite, 0 where it is NaN or infinite.
inline Lanes finiteOrZero(Lanes x) noexcept
{
    const __m128 finite = _mm_cmple_ps(abs(x).v, _mm_set1_ps(3.40282347e+38f));
    return { _mm_and_ps(x.v, finite) };
}

#else

struct Lanes
{
    float l;
    float r;

    static Lanes of(float left, float right) noexcept { return { left, right }; }
    static Lanes all(float x) noexcept { return { x, x }; }
    static Lanes load(const float* p) noexcept { return { p[0], p[1] }; }

    void store(float* p) const noexcept
    {
        p[0] = l;
        p[1] = r;
    }
    float left() const noexcept { return l; }
    float right() const noexcept { return r; }
};

inline Lanes operator+(Lanes a, Lanes b) noexcept { return { a.l + b.l, a.r + b.r }; }
inline Lanes operator-(Lanes a, Lanes b) noexcept { return { a.l - b.l, a.r - b.r }; }
inline Lanes operator*(Lanes a, Lanes b) noexcept { return { a.l * b.l, a.r * b.r }; }
inline Lanes operator/(Lanes a, Lanes b) noexcept { return { a.l / b.l, a.r / b.r }; }

inline Lanes abs(Lanes a) noexcept { return { std::fabs(a.l), std::fabs(a.r) }; }

inline Lanes maxOf(Lanes a, Lanes b) noexcept { return { a.l > b.l ? a.l : b.l, a.r > b.r ? a.r : b.r }; }
inline Lanes minOf(Lanes a, Lanes b) noexcept { return { a.l < b.l ? a.l : b.l, a.r < b.r ? a.r : b.r }; }

inline Lanes finiteOrZero(Lanes x) noexcept
{
    constexpr float largest = 3.40282347e+38f;
    return { std::fabs(x.l) <= largest ? x.l : 0.0f, std::fabs(x.r) <= largest ? x.r : 0.0f };
}

#endif

// Two one-pole filters (left, right) run as one pair.
struct OnePolePair
{
    Lanes gain;
    Lanes state;

    OnePolePair(const OnePoleFilter& l, const OnePoleFilter& r) noexcept
        : gain(Lanes::of(l.gain, r.gain)), state(Lanes::of(l.state, r.state))
    {
    }

    Lanes lowPass(Lanes x, Lanes offset) noexcept
    {
        const Lanes v = (x - state) * gain;
        const Lanes lp = state + v;
        state = lp + v + offset;
        return lp;
    }

    void storeTo(OnePoleFilter& l, OnePoleFilter& r) const noexcept
    {
        l.state = state.left();
        r.state = state.right();
    }
};

} // namespace vornel::dsp
