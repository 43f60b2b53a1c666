#pragma once

// The one SIMD layer of the engines that pair their channels: a left/right pair of floats
// processed side by side (Lanes), the paired DSP blocks and a few chunk-wide helpers. On x86 a
// pair is one SSE2 register (lanes 2 and 3 carry no result), on 64-bit ARM a two-lane NEON
// register; elsewhere it is two plain floats. Only IEEE add, subtract, multiply, divide, min/max and exact
// conversions are used, lane by lane, so every lane equals the scalar formula computed on its own.

#include "shared/dsp/DspBlocks.h"

#include <cmath>
#include <cstdint>
#include <cstring>

// VORNEL_STEREO_LANES_SCALAR builds the plain fallback on x86 and ARM too, so that it can be tested there.
#if !defined(VORNEL_STEREO_LANES_SCALAR) \
    && (defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2))
    #define VORNEL_STEREO_LANES_SSE2 1
    #include <emmintrin.h>
#elif !defined(VORNEL_STEREO_LANES_SCALAR) && defined(__ARM_NEON) && defined(__aarch64__)
    // 64-bit ARM only: 32-bit NEON flushes subnormals to zero and has neither double lanes nor a
    // divide, so it could not match the scalar formulas.
    #define VORNEL_STEREO_LANES_NEON 1
    #include <arm_neon.h>
#endif

// Per-sample steps (small lambdas, or a paired block's methods) must be inlined so that the
// paired states stay in registers rather than behind a closure or a this pointer.
#if defined(__GNUC__) || defined(__clang__)
    #define VORNEL_ALWAYS_INLINE __attribute__((always_inline))
#else
    #define VORNEL_ALWAYS_INLINE
#endif

namespace vornel::dsp::lanes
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


// True when both lanes of a equal those of b (a NaN equals nothing).
inline bool sameLanes(Lanes a, Lanes b) noexcept
{
    return (_mm_movemask_ps(_mm_cmpeq_ps(a.v, b.v)) & 3) == 3;
}

// n0 / d0 and n1 / d1 in one division: the idle lanes of one pair carry the other.
inline void divideTwoPairs(Lanes n0, Lanes d0, Lanes n1, Lanes d1, Lanes& q0, Lanes& q1) noexcept
{
    const __m128 q = _mm_div_ps(_mm_movelh_ps(n0.v, n1.v), _mm_movelh_ps(d0.v, d1.v));
    q0 = { q };
    q1 = { _mm_movehl_ps(q, q) };
}

// The lanes of a pair of whole delays (left, right; each from 0 to two below the ring's size)
// whose taps include the slot being written now: x0 at a delay of 0, xm1 at 0 and 1.
struct NewestTapLanes
{
    __m128 x0;
    __m128 xm1;
};

inline NewestTapLanes newestTapLanes(const int32_t* wholePair) noexcept
{
    const __m128i d = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(wholePair));
    return { _mm_castsi128_ps(_mm_cmpeq_epi32(d, _mm_setzero_si128())),
             _mm_castsi128_ps(_mm_cmplt_epi32(d, _mm_set1_epi32(2))) };
}

// Taps gathered before the write get the sample just written where they read its slot, so that
// the newest tap never waits for a store to reach a load.
inline void takeNewestTap(const NewestTapLanes& lanes, Lanes written, Lanes& xm1, Lanes& x0) noexcept
{
    x0 = { _mm_or_ps(_mm_and_ps(lanes.x0, written.v), _mm_andnot_ps(lanes.x0, x0.v)) };
    xm1 = { _mm_or_ps(_mm_and_ps(lanes.xm1, written.v), _mm_andnot_ps(lanes.xm1, xm1.v)) };
}

// Whether pairs differ anywhere in their bit patterns (+0 and -0 differ), gathered over many
// pairs without a branch and asked once.
struct BitDifference
{
    __m128i v = _mm_setzero_si128();

    void add(Lanes a, Lanes b) noexcept
    {
        v = _mm_or_si128(v, _mm_xor_si128(_mm_castps_si128(a.v), _mm_castps_si128(b.v)));
    }
    bool any() const noexcept { return (_mm_movemask_epi8(_mm_cmpeq_epi32(v, _mm_setzero_si128())) & 0xff) != 0xff; }
};


#elif VORNEL_STEREO_LANES_NEON

// Multiplies and adds stay separate intrinsics, never vfma/vmla: a fused step rounds once where
// the scalar formula rounds twice.
struct Lanes
{
    float32x2_t v;

    static Lanes of(float left, float right) noexcept { return { vset_lane_f32(right, vdup_n_f32(left), 1) }; }
    static Lanes all(float x) noexcept { return { vdup_n_f32(x) }; }
    // Two floats, left then right.
    static Lanes load(const float* p) noexcept { return { vld1_f32(p) }; }

    void store(float* p) const noexcept { vst1_f32(p, v); }
    float left() const noexcept { return vget_lane_f32(v, 0); }
    float right() const noexcept { return vget_lane_f32(v, 1); }
};

inline Lanes operator+(Lanes a, Lanes b) noexcept { return { vadd_f32(a.v, b.v) }; }
inline Lanes operator-(Lanes a, Lanes b) noexcept { return { vsub_f32(a.v, b.v) }; }
inline Lanes operator*(Lanes a, Lanes b) noexcept { return { vmul_f32(a.v, b.v) }; }
inline Lanes operator/(Lanes a, Lanes b) noexcept { return { vdiv_f32(a.v, b.v) }; }

inline Lanes abs(Lanes a) noexcept { return { vabs_f32(a.v) }; }

// A comparison and a select, not vmax/vmin: those let a NaN on either side win and put +0 above
// -0, where the scalar a > b ? a : b gives b.
inline Lanes maxOf(Lanes a, Lanes b) noexcept { return { vbsl_f32(vcgt_f32(a.v, b.v), a.v, b.v) }; }
inline Lanes minOf(Lanes a, Lanes b) noexcept { return { vbsl_f32(vclt_f32(a.v, b.v), a.v, b.v) }; }

inline Lanes finiteOrZero(Lanes x) noexcept
{
    const uint32x2_t finite = vcle_f32(vabs_f32(x.v), vdup_n_f32(3.40282347e+38f));
    return { vreinterpret_f32_u32(vand_u32(vreinterpret_u32_f32(x.v), finite)) };
}

// Arrays as for the SSE2 version: 2 * n values rounded up to a multiple of 4.
inline void splitDelays(const float* samples, int n, int32_t* whole, float* fraction) noexcept
{
    for (int i = 0; i < 2 * n; i += 4)
    {
        const float32x4_t x = vld1q_f32(samples + i);
        const int32x4_t t = vcvtmq_s32_f32(x);
        vst1q_s32(whole + i, t);
        vst1q_f32(fraction + i, vsubq_f32(x, vcvtq_f32_s32(t)));
    }
}

// Dry, dry, wet, wet, as for SSE2.
struct MixGains
{
    float32x4_t v;
};

inline void mixGains(const float* mixValues, int n, MixGains* gains) noexcept
{
    const float32x4_t one = vdupq_n_f32(1.0f), two = vdupq_n_f32(2.0f), half = vdupq_n_f32(0.5f);
    for (int i = 0; i < n; i += 4)
    {
        const float32x4_t m = vld1q_f32(mixValues + i);
        const float32x4_t s = vsubq_f32(vmulq_f32(two, m), one);
        const float32x4_t c = vaddq_f32(vmulq_f32(vsubq_f32(one, vmulq_f32(vabsq_f32(s), half)), s), half);
        const float32x4_t dry = vmulq_f32(vaddq_f32(one, c), vsubq_f32(one, c));
        const float32x4_t wet = vmulq_f32(c, vsubq_f32(two, c));
        const float32x4x2_t pairs = vzipq_f32(dry, wet); // d0 w0 d1 w1, d2 w2 d3 w3
        const int count = n - i;
        gains[i].v = vzip1q_f32(pairs.val[0], pairs.val[0]);
        if (count > 1)
            gains[i + 1].v = vzip2q_f32(pairs.val[0], pairs.val[0]);
        if (count > 2)
            gains[i + 2].v = vzip1q_f32(pairs.val[1], pairs.val[1]);
        if (count > 3)
            gains[i + 3].v = vzip2q_f32(pairs.val[1], pairs.val[1]);
    }
}

inline Lanes mixDryWet(Lanes x, Lanes d, const MixGains& g) noexcept
{
    const float32x4_t products = vmulq_f32(vcombine_f32(x.v, d.v), g.v);
    return { vadd_f32(vget_low_f32(products), vget_high_f32(products)) };
}


inline bool sameLanes(Lanes a, Lanes b) noexcept
{
    return vget_lane_u64(vreinterpret_u64_u32(vceq_f32(a.v, b.v)), 0) == ~uint64_t(0);
}

inline void divideTwoPairs(Lanes n0, Lanes d0, Lanes n1, Lanes d1, Lanes& q0, Lanes& q1) noexcept
{
    const float32x4_t q = vdivq_f32(vcombine_f32(n0.v, n1.v), vcombine_f32(d0.v, d1.v));
    q0 = { vget_low_f32(q) };
    q1 = { vget_high_f32(q) };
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


inline bool sameLanes(Lanes a, Lanes b) noexcept { return a.l == b.l && a.r == b.r; }

inline void divideTwoPairs(Lanes n0, Lanes d0, Lanes n1, Lanes d1, Lanes& q0, Lanes& q1) noexcept
{
    q0 = n0 / d0;
    q1 = n1 / d1;
}

#endif

// As gatherTaps, for a left and a right ring each with its own mask; defined further down.
inline void gatherTapsApart(const float* bufL, int32_t maskL, int32_t rL, int32_t delayL, const float* bufR,
                            int32_t maskR, int32_t rR, int32_t delayR, Lanes& xm1, Lanes& x0, Lanes& x1,
                            Lanes& x2, bool oneByOne = false) noexcept;

// The four interpolator taps of both voices for read positions r: xm1 = buf[r + 1],
// x0 = buf[r], x1 = buf[r - 1], x2 = buf[r - 2] (indices masked), with xm1 = x0 where the whole
// delay is below one sample; as DelayLine::writeAndRead reads them.
//
// Whole-vector loads of the taps stall when one of them was written a few instructions
// before (a four-byte store cannot forward to a sixteen-byte load), so at delays of a few
// samples the caller asks for separate loads (oneByOne).
inline void gatherTaps(const float* bufL, const float* bufR, int32_t mask, int32_t rL, int32_t delayL, int32_t rR,
                       int32_t delayR, Lanes& xm1, Lanes& x0, Lanes& x1, Lanes& x2, bool oneByOne = false) noexcept
{
    gatherTapsApart(bufL, mask, rL, delayL, bufR, mask, rR, delayR, xm1, x0, x1, x2, oneByOne);
}

// Where there is no SSE2 (NEON or the plain fallback) these are written on the lanes' accessors.
#if !VORNEL_STEREO_LANES_SSE2
struct NewestTapLanes
{
    bool x0L, x0R, xm1L, xm1R;
};

inline NewestTapLanes newestTapLanes(const int32_t* wholePair) noexcept
{
    return { wholePair[0] == 0, wholePair[1] == 0, wholePair[0] < 2, wholePair[1] < 2 };
}

inline void takeNewestTap(const NewestTapLanes& lanes, Lanes written, Lanes& xm1, Lanes& x0) noexcept
{
    x0 = Lanes::of(lanes.x0L ? written.left() : x0.left(), lanes.x0R ? written.right() : x0.right());
    xm1 = Lanes::of(lanes.xm1L ? written.left() : xm1.left(), lanes.xm1R ? written.right() : xm1.right());
}

struct BitDifference
{
    uint32_t bits = 0;

    void add(Lanes a, Lanes b) noexcept
    {
        const float values[4] = { a.left(), a.right(), b.left(), b.right() };
        uint32_t x[4];
        std::memcpy(x, values, sizeof x);
        bits |= (x[0] ^ x[2]) | (x[1] ^ x[3]);
    }
    bool any() const noexcept { return bits != 0; }
};
#endif


// Comparisons and selection, truncation to whole numbers and pairs of doubles, lane by lane,
// for state that steps on conditions (a tape transport, for one).
#if VORNEL_STEREO_LANES_SSE2

// All bits set in a lane where its comparison holds.
struct LaneMask
{
    __m128 v;
};

inline LaneMask greaterThan(Lanes a, Lanes b) noexcept { return { _mm_cmpgt_ps(a.v, b.v) }; }
inline LaneMask lessThan(Lanes a, Lanes b) noexcept { return { _mm_cmplt_ps(a.v, b.v) }; }
inline LaneMask equalTo(Lanes a, Lanes b) noexcept { return { _mm_cmpeq_ps(a.v, b.v) }; }
inline LaneMask operator&(LaneMask a, LaneMask b) noexcept { return { _mm_and_ps(a.v, b.v) }; }
// True when the mask holds in the left and the right lane.
inline bool bothLanes(LaneMask m) noexcept { return (_mm_movemask_ps(m.v) & 3) == 3; }

inline Lanes select(LaneMask m, Lanes ifTrue, Lanes ifFalse) noexcept
{
    return { _mm_or_ps(_mm_and_ps(m.v, ifTrue.v), _mm_andnot_ps(m.v, ifFalse.v)) };
}

// (a.right(), b.left()): a pair's crossed neighbours.
inline Lanes rightThenLeft(Lanes a, Lanes b) noexcept
{
    const __m128 t = _mm_shuffle_ps(a.v, b.v, _MM_SHUFFLE(0, 0, 1, 1));
    return { _mm_shuffle_ps(t, t, _MM_SHUFFLE(2, 2, 2, 0)) };
}

struct IntLanes
{
    __m128i v;

    static IntLanes of(int32_t left, int32_t right) noexcept { return { _mm_setr_epi32(left, right, 0, 0) }; }
    int32_t left() const noexcept { return _mm_cvtsi128_si32(v); }
    int32_t right() const noexcept { return _mm_cvtsi128_si32(_mm_shuffle_epi32(v, 1)); }
};

// As static_cast<int32_t>, toward zero.
inline IntLanes truncate(Lanes x) noexcept { return { _mm_cvttps_epi32(x.v) }; }
inline Lanes toLanes(IntLanes x) noexcept { return { _mm_cvtepi32_ps(x.v) }; }

struct DoubleLanes
{
    __m128d v;

    static DoubleLanes of(double left, double right) noexcept { return { _mm_setr_pd(left, right) }; }
    static DoubleLanes all(double x) noexcept { return { _mm_set1_pd(x) }; }
    static DoubleLanes widen(Lanes x) noexcept { return { _mm_cvtps_pd(x.v) }; }

    Lanes narrow() const noexcept { return { _mm_cvtpd_ps(v) }; }
    double left() const noexcept { return _mm_cvtsd_f64(v); }
    double right() const noexcept { return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v)); }
};

inline DoubleLanes operator+(DoubleLanes a, DoubleLanes b) noexcept { return { _mm_add_pd(a.v, b.v) }; }
inline DoubleLanes maxOf(DoubleLanes a, DoubleLanes b) noexcept { return { _mm_max_pd(a.v, b.v) }; }
inline DoubleLanes minOf(DoubleLanes a, DoubleLanes b) noexcept { return { _mm_min_pd(a.v, b.v) }; }

#else

struct LaneMask
{
    bool l;
    bool r;
};

inline LaneMask greaterThan(Lanes a, Lanes b) noexcept { return { a.left() > b.left(), a.right() > b.right() }; }
inline LaneMask lessThan(Lanes a, Lanes b) noexcept { return { a.left() < b.left(), a.right() < b.right() }; }
inline LaneMask equalTo(Lanes a, Lanes b) noexcept { return { a.left() == b.left(), a.right() == b.right() }; }
inline LaneMask operator&(LaneMask a, LaneMask b) noexcept { return { a.l && b.l, a.r && b.r }; }
inline bool bothLanes(LaneMask m) noexcept { return m.l && m.r; }

inline Lanes select(LaneMask m, Lanes ifTrue, Lanes ifFalse) noexcept
{
    return Lanes::of(m.l ? ifTrue.left() : ifFalse.left(), m.r ? ifTrue.right() : ifFalse.right());
}

inline Lanes rightThenLeft(Lanes a, Lanes b) noexcept { return Lanes::of(a.right(), b.left()); }

struct IntLanes
{
    int32_t l;
    int32_t r;

    static IntLanes of(int32_t left, int32_t right) noexcept { return { left, right }; }
    int32_t left() const noexcept { return l; }
    int32_t right() const noexcept { return r; }
};

inline IntLanes truncate(Lanes x) noexcept
{
    return { static_cast<int32_t>(x.left()), static_cast<int32_t>(x.right()) };
}
inline Lanes toLanes(IntLanes x) noexcept { return Lanes::of(static_cast<float>(x.l), static_cast<float>(x.r)); }

struct DoubleLanes
{
    double l;
    double r;

    static DoubleLanes of(double left, double right) noexcept { return { left, right }; }
    static DoubleLanes all(double x) noexcept { return { x, x }; }
    static DoubleLanes widen(Lanes x) noexcept
    {
        return { static_cast<double>(x.left()), static_cast<double>(x.right()) };
    }

    Lanes narrow() const noexcept { return Lanes::of(static_cast<float>(l), static_cast<float>(r)); }
    double left() const noexcept { return l; }
    double right() const noexcept { return r; }
};

inline DoubleLanes operator+(DoubleLanes a, DoubleLanes b) noexcept { return { a.l + b.l, a.r + b.r }; }
inline DoubleLanes maxOf(DoubleLanes a, DoubleLanes b) noexcept { return { a.l > b.l ? a.l : b.l, a.r > b.r ? a.r : b.r }; }
inline DoubleLanes minOf(DoubleLanes a, DoubleLanes b) noexcept { return { a.l < b.l ? a.l : b.l, a.r < b.r ? a.r : b.r }; }

#endif


// The scalar blocks of DspBlocks.h with a left and a right instance run as one pair: the same
// operations in the same order, so each lane equals its scalar filter.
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

struct StateVariablePair
{
    Lanes g;
    Lanes gPlusK;
    Lanes normaliser;
    Lanes s1;
    Lanes s2;

    StateVariablePair() noexcept = default;
    StateVariablePair(const StateVariableFilter& l, const StateVariableFilter& r) noexcept
        : g(Lanes::of(l.g, r.g)),
          gPlusK(Lanes::of(l.gPlusK, r.gPlusK)),
          normaliser(Lanes::of(l.normaliser, r.normaliser)),
          s1(Lanes::of(l.s1, r.s1)),
          s2(Lanes::of(l.s2, r.s2))
    {
    }

    struct Output
    {
        Lanes bp;
        Lanes lp;
    };

    Output process(Lanes x, Lanes offset) noexcept
    {
        const Lanes hp = (x - (gPlusK * s1 + s2)) * normaliser;
        const Lanes bp = s1 + g * hp;
        const Lanes lp = s2 + g * bp;
        s1 = bp + g * hp + offset;
        s2 = lp + g * bp + offset;
        return { bp, lp };
    }

    Lanes lowPass(Lanes x, Lanes offset) noexcept { return process(x, offset).lp; }

    void storeTo(StateVariableFilter& l, StateVariableFilter& r) const noexcept
    {
        l.s1 = s1.left();
        r.s1 = s1.right();
        l.s2 = s2.left();
        r.s2 = s2.right();
    }
};

struct ShelfPair
{
    OnePolePair lowPass;
    Lanes gainMinusOne;

    ShelfPair(const ShelvingFilter& l, const ShelvingFilter& r) noexcept
        : lowPass(l.lowPass, r.lowPass), gainMinusOne(Lanes::of(l.gainMinusOne, r.gainMinusOne))
    {
    }

    Lanes process(Lanes x, Lanes offset) noexcept
    {
        const Lanes lp = lowPass.lowPass(x, offset);
        return (x - lp) * gainMinusOne + x;
    }

    void storeTo(ShelvingFilter& l, ShelvingFilter& r) const noexcept { lowPass.storeTo(l.lowPass, r.lowPass); }
};

inline Lanes padeTanh(Lanes x) noexcept
{
    const Lanes x2 = x * x;
    return ((x2 + Lanes::all(27.0f)) * x) / (x2 * Lanes::all(9.0f) + Lanes::all(27.0f));
}

// More pair steps: the cross of a pair and truncated delays; then Quad, four floats side by
// side, for engines that run four values or four samples at a time (QuadInts holds four
// integers or the all-ones masks of a comparison, QuadDoubles four doubles for a series that
// needs their precision). As with the pairs, every lane equals the scalar formula on its own.

// Two delays split into the whole samples, rounded toward zero as static_cast<int32_t> does, and
// what remains.
struct TruncatedPair
{
    int32_t left;
    int32_t right;
    Lanes fraction;
};

#if VORNEL_STEREO_LANES_SSE2

// Left and right exchanged.
inline Lanes swapped(Lanes a) noexcept { return { _mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(3, 2, 0, 1)) }; }

inline void gatherTapsApart(const float* bufL, int32_t maskL, int32_t rL, int32_t delayL, const float* bufR,
                            int32_t maskR, int32_t rR, int32_t delayR, Lanes& xm1, Lanes& x0, Lanes& x1,
                            Lanes& x2, bool oneByOne) noexcept
{
    const int32_t startL = (rL - 2) & maskL;
    const int32_t startR = (rR - 2) & maskR;
    __m128 quadL, quadR; // x2, x1, x0, xm1 from low to high address
    if (!oneByOne && startL <= maskL - 3 && startR <= maskR - 3 && delayL > 0 && delayR > 0)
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

inline TruncatedPair truncateDelays(Lanes samples) noexcept
{
    const __m128i t = _mm_cvttps_epi32(samples.v);
    return { _mm_cvtsi128_si32(t), _mm_cvtsi128_si32(_mm_shuffle_epi32(t, _MM_SHUFFLE(1, 1, 1, 1))),
             { _mm_sub_ps(samples.v, _mm_cvtepi32_ps(t)) } };
}

struct Quad
{
    __m128 v;

    static Quad of(float a, float b, float c, float d) noexcept { return { _mm_setr_ps(a, b, c, d) }; }
    static Quad all(float x) noexcept { return { _mm_set1_ps(x) }; }
    // Four floats at any alignment.
    static Quad load(const float* p) noexcept { return { _mm_loadu_ps(p) }; }

    void store(float* p) const noexcept { _mm_storeu_ps(p, v); }
    template <int K>
    float lane() const noexcept
    {
        return _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(K, K, K, K)));
    }
};

struct QuadInts
{
    __m128i v;

    static QuadInts all(int32_t x) noexcept { return { _mm_set1_epi32(x) }; }
    template <int K>
    int32_t lane() const noexcept
    {
        return _mm_cvtsi128_si32(_mm_shuffle_epi32(v, _MM_SHUFFLE(K, K, K, K)));
    }
};

struct QuadDoubles
{
    __m128d low;
    __m128d high;
};

inline Quad operator+(Quad a, Quad b) noexcept { return { _mm_add_ps(a.v, b.v) }; }
inline Quad operator-(Quad a, Quad b) noexcept { return { _mm_sub_ps(a.v, b.v) }; }
inline Quad operator*(Quad a, Quad b) noexcept { return { _mm_mul_ps(a.v, b.v) }; }
inline Quad operator/(Quad a, Quad b) noexcept { return { _mm_div_ps(a.v, b.v) }; }

inline Quad abs(Quad a) noexcept { return { _mm_and_ps(a.v, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff))) }; }
// a when a is greater (smaller), else b; a NaN in a never wins.
inline Quad maxOf(Quad a, Quad b) noexcept { return { _mm_max_ps(a.v, b.v) }; }
inline Quad minOf(Quad a, Quad b) noexcept { return { _mm_min_ps(a.v, b.v) }; }

// All ones where the comparison holds; a NaN compares false.
inline QuadInts lessThan(Quad a, Quad b) noexcept { return { _mm_castps_si128(_mm_cmplt_ps(a.v, b.v)) }; }
inline QuadInts greaterThan(Quad a, Quad b) noexcept { return { _mm_castps_si128(_mm_cmpgt_ps(a.v, b.v)) }; }

// Lane by lane mask ? a : b, bit by bit, so a NaN in the lane not chosen never leaks through.
inline Quad select(QuadInts mask, Quad a, Quad b) noexcept
{
    const __m128 m = _mm_castsi128_ps(mask.v);
    return { _mm_or_ps(_mm_and_ps(m, a.v), _mm_andnot_ps(m, b.v)) };
}

inline bool allLanes(QuadInts mask) noexcept { return _mm_movemask_ps(_mm_castsi128_ps(mask.v)) == 0xf; }
inline bool sameLanes(Quad a, Quad b) noexcept { return _mm_movemask_ps(_mm_cmpeq_ps(a.v, b.v)) == 0xf; }

inline QuadInts operator+(QuadInts a, QuadInts b) noexcept { return { _mm_add_epi32(a.v, b.v) }; }
inline QuadInts operator-(QuadInts a, QuadInts b) noexcept { return { _mm_sub_epi32(a.v, b.v) }; }
inline QuadInts operator&(QuadInts a, QuadInts b) noexcept { return { _mm_and_si128(a.v, b.v) }; }
inline QuadInts operator|(QuadInts a, QuadInts b) noexcept { return { _mm_or_si128(a.v, b.v) }; }
inline QuadInts operator<<(QuadInts a, int bits) noexcept { return { _mm_slli_epi32(a.v, bits) }; }
// Arithmetic: the sign bit is repeated.
inline QuadInts operator>>(QuadInts a, int bits) noexcept { return { _mm_srai_epi32(a.v, bits) }; }

// The same 128 bits read as the other type.
inline QuadInts bitsOf(Quad a) noexcept { return { _mm_castps_si128(a.v) }; }
inline Quad fromBits(QuadInts a) noexcept { return { _mm_castsi128_ps(a.v) }; }

inline Quad toFloats(QuadInts a) noexcept { return { _mm_cvtepi32_ps(a.v) }; }

// floor(x) of every lane, as static_cast<int32_t>(std::floor(x)) gives it.
inline QuadInts floorToInts(Quad x) noexcept
{
    const __m128i t = _mm_cvttps_epi32(x.v);
    // Truncation rounds negative non-integers up: step those down by one (the mask is -1).
    return { _mm_add_epi32(t, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(t), x.v))) };
}

inline QuadDoubles toDoubles(Quad a) noexcept { return { _mm_cvtps_pd(a.v), _mm_cvtps_pd(_mm_movehl_ps(a.v, a.v)) }; }
inline QuadDoubles toDoubles(QuadInts a) noexcept
{
    return { _mm_cvtepi32_pd(a.v), _mm_cvtepi32_pd(_mm_shuffle_epi32(a.v, _MM_SHUFFLE(1, 0, 3, 2))) };
}
// Rounded to the nearest float.
inline Quad toFloats(QuadDoubles a) noexcept { return { _mm_movelh_ps(_mm_cvtpd_ps(a.low), _mm_cvtpd_ps(a.high)) }; }

inline QuadDoubles operator+(QuadDoubles a, QuadDoubles b) noexcept
{
    return { _mm_add_pd(a.low, b.low), _mm_add_pd(a.high, b.high) };
}
inline QuadDoubles operator*(QuadDoubles a, QuadDoubles b) noexcept
{
    return { _mm_mul_pd(a.low, b.low), _mm_mul_pd(a.high, b.high) };
}
inline QuadDoubles operator/(QuadDoubles a, QuadDoubles b) noexcept
{
    return { _mm_div_pd(a.low, b.low), _mm_div_pd(a.high, b.high) };
}
inline QuadDoubles allDoubles(double x) noexcept { return { _mm_set1_pd(x), _mm_set1_pd(x) }; }

// Rows to columns: lane k of a, b, c and d becomes lanes 0 to 3 of the k-th.
inline void transpose(Quad& a, Quad& b, Quad& c, Quad& d) noexcept
{
    _MM_TRANSPOSE4_PS(a.v, b.v, c.v, d.v);
}

// Lanes 0 and 1 as a left/right pair.
inline Lanes pairOf(Quad q) noexcept { return { q.v }; }
// Lanes 2 and 3 as a left/right pair.
inline Lanes highPairOf(Quad q) noexcept { return { _mm_movehl_ps(q.v, q.v) }; }
// Two pairs side by side: low in lanes 0 and 1, high in lanes 2 and 3.
inline Quad quadOf(Lanes low, Lanes high) noexcept { return { _mm_movelh_ps(low.v, high.v) }; }

#elif VORNEL_STEREO_LANES_NEON

inline Lanes swapped(Lanes a) noexcept { return { vrev64_f32(a.v) }; }

inline void gatherTapsApart(const float* bufL, int32_t maskL, int32_t rL, int32_t delayL, const float* bufR,
                            int32_t maskR, int32_t rR, int32_t delayR, Lanes& xm1, Lanes& x0, Lanes& x1,
                            Lanes& x2, bool oneByOne) noexcept
{
    const int32_t startL = (rL - 2) & maskL;
    const int32_t startR = (rR - 2) & maskR;
    if (!oneByOne && startL <= maskL - 3 && startR <= maskR - 3 && delayL > 0 && delayR > 0)
    {
        // Usual case: the four taps lie side by side in each ring, x2 at the lowest address.
        const float32x4x2_t taps = vzipq_f32(vld1q_f32(bufL + startL), vld1q_f32(bufR + startR));
        x2 = { vget_low_f32(taps.val[0]) };
        x1 = { vget_high_f32(taps.val[0]) };
        x0 = { vget_low_f32(taps.val[1]) };
        xm1 = { vget_high_f32(taps.val[1]) };
        return;
    }
    const float x0L = bufL[rL & maskL], x0R = bufR[rR & maskR];
    x0 = Lanes::of(x0L, x0R);
    x1 = Lanes::of(bufL[(rL - 1) & maskL], bufR[(rR - 1) & maskR]);
    x2 = Lanes::of(bufL[startL], bufR[startR]);
    xm1 = Lanes::of(delayL > 0 ? bufL[(rL + 1) & maskL] : x0L, delayR > 0 ? bufR[(rR + 1) & maskR] : x0R);
}

inline TruncatedPair truncateDelays(Lanes samples) noexcept
{
    const int32x2_t t = vcvt_s32_f32(samples.v);
    return { vget_lane_s32(t, 0), vget_lane_s32(t, 1), { vsub_f32(samples.v, vcvt_f32_s32(t)) } };
}

struct Quad
{
    float32x4_t v;

    static Quad of(float a, float b, float c, float d) noexcept
    {
        const float x[4] = { a, b, c, d };
        return { vld1q_f32(x) };
    }
    static Quad all(float x) noexcept { return { vdupq_n_f32(x) }; }
    // Four floats at any alignment.
    static Quad load(const float* p) noexcept { return { vld1q_f32(p) }; }

    void store(float* p) const noexcept { vst1q_f32(p, v); }
    template <int K>
    float lane() const noexcept
    {
        return vgetq_lane_f32(v, K);
    }
};

struct QuadInts
{
    int32x4_t v;

    static QuadInts all(int32_t x) noexcept { return { vdupq_n_s32(x) }; }
    template <int K>
    int32_t lane() const noexcept
    {
        return vgetq_lane_s32(v, K);
    }
};

struct QuadDoubles
{
    float64x2_t low;
    float64x2_t high;
};

inline Quad operator+(Quad a, Quad b) noexcept { return { vaddq_f32(a.v, b.v) }; }
inline Quad operator-(Quad a, Quad b) noexcept { return { vsubq_f32(a.v, b.v) }; }
inline Quad operator*(Quad a, Quad b) noexcept { return { vmulq_f32(a.v, b.v) }; }
inline Quad operator/(Quad a, Quad b) noexcept { return { vdivq_f32(a.v, b.v) }; }

inline Quad abs(Quad a) noexcept { return { vabsq_f32(a.v) }; }
// As for Lanes: a comparison and a select, so that NaN and signed zeros come out as in the scalar code.
inline Quad maxOf(Quad a, Quad b) noexcept { return { vbslq_f32(vcgtq_f32(a.v, b.v), a.v, b.v) }; }
inline Quad minOf(Quad a, Quad b) noexcept { return { vbslq_f32(vcltq_f32(a.v, b.v), a.v, b.v) }; }

inline QuadInts lessThan(Quad a, Quad b) noexcept { return { vreinterpretq_s32_u32(vcltq_f32(a.v, b.v)) }; }
inline QuadInts greaterThan(Quad a, Quad b) noexcept { return { vreinterpretq_s32_u32(vcgtq_f32(a.v, b.v)) }; }

inline Quad select(QuadInts mask, Quad a, Quad b) noexcept
{
    return { vbslq_f32(vreinterpretq_u32_s32(mask.v), a.v, b.v) };
}

// Every lane non-zero in common, as the scalar version tests it; for comparison masks, all true.
inline bool allLanes(QuadInts mask) noexcept
{
    const int32x2_t halves = vand_s32(vget_low_s32(mask.v), vget_high_s32(mask.v));
    return (vget_lane_s32(halves, 0) & vget_lane_s32(halves, 1)) != 0;
}
inline bool sameLanes(Quad a, Quad b) noexcept { return vminvq_u32(vceqq_f32(a.v, b.v)) != 0; }

inline QuadInts operator+(QuadInts a, QuadInts b) noexcept { return { vaddq_s32(a.v, b.v) }; }
inline QuadInts operator-(QuadInts a, QuadInts b) noexcept { return { vsubq_s32(a.v, b.v) }; }
inline QuadInts operator&(QuadInts a, QuadInts b) noexcept { return { vandq_s32(a.v, b.v) }; }
inline QuadInts operator|(QuadInts a, QuadInts b) noexcept { return { vorrq_s32(a.v, b.v) }; }
// NEON shifts by a lane count: a negative one shifts right, arithmetically for signed lanes.
inline QuadInts operator<<(QuadInts a, int bits) noexcept { return { vshlq_s32(a.v, vdupq_n_s32(bits)) }; }
inline QuadInts operator>>(QuadInts a, int bits) noexcept { return { vshlq_s32(a.v, vdupq_n_s32(-bits)) }; }

inline QuadInts bitsOf(Quad a) noexcept { return { vreinterpretq_s32_f32(a.v) }; }
inline Quad fromBits(QuadInts a) noexcept { return { vreinterpretq_f32_s32(a.v) }; }

inline Quad toFloats(QuadInts a) noexcept { return { vcvtq_f32_s32(a.v) }; }

inline QuadInts floorToInts(Quad x) noexcept { return { vcvtmq_s32_f32(x.v) }; }

inline QuadDoubles toDoubles(Quad a) noexcept { return { vcvt_f64_f32(vget_low_f32(a.v)), vcvt_high_f64_f32(a.v) }; }
inline QuadDoubles toDoubles(QuadInts a) noexcept
{
    return { vcvtq_f64_s64(vmovl_s32(vget_low_s32(a.v))), vcvtq_f64_s64(vmovl_high_s32(a.v)) };
}
inline Quad toFloats(QuadDoubles a) noexcept { return { vcvt_high_f32_f64(vcvt_f32_f64(a.low), a.high) }; }

inline QuadDoubles operator+(QuadDoubles a, QuadDoubles b) noexcept
{
    return { vaddq_f64(a.low, b.low), vaddq_f64(a.high, b.high) };
}
inline QuadDoubles operator*(QuadDoubles a, QuadDoubles b) noexcept
{
    return { vmulq_f64(a.low, b.low), vmulq_f64(a.high, b.high) };
}
inline QuadDoubles operator/(QuadDoubles a, QuadDoubles b) noexcept
{
    return { vdivq_f64(a.low, b.low), vdivq_f64(a.high, b.high) };
}
inline QuadDoubles allDoubles(double x) noexcept { return { vdupq_n_f64(x), vdupq_n_f64(x) }; }

inline void transpose(Quad& a, Quad& b, Quad& c, Quad& d) noexcept
{
    const float32x4_t ac0 = vzip1q_f32(a.v, c.v), ac1 = vzip2q_f32(a.v, c.v); // a0 c0 a1 c1, a2 c2 a3 c3
    const float32x4_t bd0 = vzip1q_f32(b.v, d.v), bd1 = vzip2q_f32(b.v, d.v);
    a.v = vzip1q_f32(ac0, bd0);
    b.v = vzip2q_f32(ac0, bd0);
    c.v = vzip1q_f32(ac1, bd1);
    d.v = vzip2q_f32(ac1, bd1);
}

inline Lanes pairOf(Quad q) noexcept { return { vget_low_f32(q.v) }; }
inline Lanes highPairOf(Quad q) noexcept { return { vget_high_f32(q.v) }; }
inline Quad quadOf(Lanes low, Lanes high) noexcept { return { vcombine_f32(low.v, high.v) }; }

#else

inline Lanes swapped(Lanes a) noexcept { return { a.r, a.l }; }

inline void gatherTapsApart(const float* bufL, int32_t maskL, int32_t rL, int32_t delayL, const float* bufR,
                            int32_t maskR, int32_t rR, int32_t delayR, Lanes& xm1, Lanes& x0, Lanes& x1,
                            Lanes& x2, bool) noexcept
{
    x0 = { bufL[rL & maskL], bufR[rR & maskR] };
    x1 = { bufL[(rL - 1) & maskL], bufR[(rR - 1) & maskR] };
    x2 = { bufL[(rL - 2) & maskL], bufR[(rR - 2) & maskR] };
    xm1 = { delayL > 0 ? bufL[(rL + 1) & maskL] : x0.l, delayR > 0 ? bufR[(rR + 1) & maskR] : x0.r };
}

inline TruncatedPair truncateDelays(Lanes samples) noexcept
{
    const int32_t l = static_cast<int32_t>(samples.l), r = static_cast<int32_t>(samples.r);
    return { l, r, { samples.l - static_cast<float>(l), samples.r - static_cast<float>(r) } };
}

struct Quad
{
    float x[4];

    static Quad of(float a, float b, float c, float d) noexcept { return { { a, b, c, d } }; }
    static Quad all(float v) noexcept { return { { v, v, v, v } }; }
    static Quad load(const float* p) noexcept { return { { p[0], p[1], p[2], p[3] } }; }

    void store(float* p) const noexcept
    {
        for (int k = 0; k < 4; ++k)
            p[k] = x[k];
    }
    template <int K>
    float lane() const noexcept
    {
        return x[K];
    }
};

struct QuadInts
{
    int32_t x[4];

    static QuadInts all(int32_t v) noexcept { return { { v, v, v, v } }; }
    template <int K>
    int32_t lane() const noexcept
    {
        return x[K];
    }
};

struct QuadDoubles
{
    double x[4];
};

// Each lane of the result is f of the lanes of the arguments.
template <typename Result, typename F, typename... Args>
inline Result laneByLane(F f, const Args&... args) noexcept
{
    Result r;
    for (int k = 0; k < 4; ++k)
        r.x[k] = f(args.x[k]...);
    return r;
}

inline Quad operator+(Quad a, Quad b) noexcept { return laneByLane<Quad>([](float p, float q) { return p + q; }, a, b); }
inline Quad operator-(Quad a, Quad b) noexcept { return laneByLane<Quad>([](float p, float q) { return p - q; }, a, b); }
inline Quad operator*(Quad a, Quad b) noexcept { return laneByLane<Quad>([](float p, float q) { return p * q; }, a, b); }
inline Quad operator/(Quad a, Quad b) noexcept { return laneByLane<Quad>([](float p, float q) { return p / q; }, a, b); }

inline Quad abs(Quad a) noexcept { return laneByLane<Quad>([](float p) { return std::fabs(p); }, a); }
inline Quad maxOf(Quad a, Quad b) noexcept { return laneByLane<Quad>([](float p, float q) { return p > q ? p : q; }, a, b); }
inline Quad minOf(Quad a, Quad b) noexcept { return laneByLane<Quad>([](float p, float q) { return p < q ? p : q; }, a, b); }

inline QuadInts lessThan(Quad a, Quad b) noexcept
{
    return laneByLane<QuadInts>([](float p, float q) { return p < q ? int32_t(-1) : int32_t(0); }, a, b);
}
inline QuadInts greaterThan(Quad a, Quad b) noexcept
{
    return laneByLane<QuadInts>([](float p, float q) { return p > q ? int32_t(-1) : int32_t(0); }, a, b);
}

inline QuadInts bitsOf(Quad a) noexcept
{
    QuadInts r;
    std::memcpy(r.x, a.x, sizeof r.x);
    return r;
}
inline Quad fromBits(QuadInts a) noexcept
{
    Quad r;
    std::memcpy(r.x, a.x, sizeof r.x);
    return r;
}

inline QuadInts operator+(QuadInts a, QuadInts b) noexcept
{
    // Wrapping, as the vector instructions add.
    return laneByLane<QuadInts>([](int32_t p, int32_t q) { return int32_t(uint32_t(p) + uint32_t(q)); }, a, b);
}
inline QuadInts operator-(QuadInts a, QuadInts b) noexcept
{
    return laneByLane<QuadInts>([](int32_t p, int32_t q) { return int32_t(uint32_t(p) - uint32_t(q)); }, a, b);
}
inline QuadInts operator&(QuadInts a, QuadInts b) noexcept
{
    return laneByLane<QuadInts>([](int32_t p, int32_t q) { return p & q; }, a, b);
}
inline QuadInts operator|(QuadInts a, QuadInts b) noexcept
{
    return laneByLane<QuadInts>([](int32_t p, int32_t q) { return p | q; }, a, b);
}
inline QuadInts operator<<(QuadInts a, int bits) noexcept
{
    return laneByLane<QuadInts>([bits](int32_t p) { return int32_t(uint32_t(p) << bits); }, a);
}
inline QuadInts operator>>(QuadInts a, int bits) noexcept
{
    return laneByLane<QuadInts>([bits](int32_t p) { return p >> bits; }, a);
}

inline Quad select(QuadInts mask, Quad a, Quad b) noexcept
{
    return fromBits((mask & bitsOf(a)) | laneByLane<QuadInts>([](int32_t m, int32_t q) { return ~m & q; }, mask, bitsOf(b)));
}

inline bool allLanes(QuadInts mask) noexcept { return (mask.x[0] & mask.x[1] & mask.x[2] & mask.x[3]) != 0; }
inline bool sameLanes(Quad a, Quad b) noexcept
{
    return a.x[0] == b.x[0] && a.x[1] == b.x[1] && a.x[2] == b.x[2] && a.x[3] == b.x[3];
}

inline Quad toFloats(QuadInts a) noexcept { return laneByLane<Quad>([](int32_t p) { return static_cast<float>(p); }, a); }

inline QuadInts floorToInts(Quad x) noexcept
{
    return laneByLane<QuadInts>([](float p) { return static_cast<int32_t>(std::floor(p)); }, x);
}

inline QuadDoubles toDoubles(Quad a) noexcept
{
    return laneByLane<QuadDoubles>([](float p) { return static_cast<double>(p); }, a);
}
inline QuadDoubles toDoubles(QuadInts a) noexcept
{
    return laneByLane<QuadDoubles>([](int32_t p) { return static_cast<double>(p); }, a);
}
inline Quad toFloats(QuadDoubles a) noexcept
{
    return laneByLane<Quad>([](double p) { return static_cast<float>(p); }, a);
}

inline QuadDoubles operator+(QuadDoubles a, QuadDoubles b) noexcept
{
    return laneByLane<QuadDoubles>([](double p, double q) { return p + q; }, a, b);
}
inline QuadDoubles operator*(QuadDoubles a, QuadDoubles b) noexcept
{
    return laneByLane<QuadDoubles>([](double p, double q) { return p * q; }, a, b);
}
inline QuadDoubles operator/(QuadDoubles a, QuadDoubles b) noexcept
{
    return laneByLane<QuadDoubles>([](double p, double q) { return p / q; }, a, b);
}
inline QuadDoubles allDoubles(double x) noexcept { return { { x, x, x, x } }; }

inline void transpose(Quad& a, Quad& b, Quad& c, Quad& d) noexcept
{
    Quad* rows[4] = { &a, &b, &c, &d };
    for (int i = 0; i < 4; ++i)
        for (int k = i + 1; k < 4; ++k)
        {
            const float t = rows[i]->x[k];
            rows[i]->x[k] = rows[k]->x[i];
            rows[k]->x[i] = t;
        }
}

inline Lanes pairOf(Quad q) noexcept { return { q.x[0], q.x[1] }; }
inline Lanes highPairOf(Quad q) noexcept { return { q.x[2], q.x[3] }; }
inline Quad quadOf(Lanes low, Lanes high) noexcept { return { { low.l, low.r, high.l, high.r } }; }

#endif

// A constant on either side stands for four copies of it.
inline Quad operator+(Quad a, float b) noexcept { return a + Quad::all(b); }
inline Quad operator+(float a, Quad b) noexcept { return Quad::all(a) + b; }
inline Quad operator-(Quad a, float b) noexcept { return a - Quad::all(b); }
inline Quad operator-(float a, Quad b) noexcept { return Quad::all(a) - b; }
inline Quad operator*(Quad a, float b) noexcept { return a * Quad::all(b); }
inline Quad operator*(float a, Quad b) noexcept { return Quad::all(a) * b; }
inline Quad operator/(float a, Quad b) noexcept { return Quad::all(a) / b; }
inline QuadInts operator+(QuadInts a, int32_t b) noexcept { return a + QuadInts::all(b); }
inline QuadInts operator-(QuadInts a, int32_t b) noexcept { return a - QuadInts::all(b); }
inline QuadInts operator&(QuadInts a, int32_t b) noexcept { return a & QuadInts::all(b); }
inline QuadInts operator|(QuadInts a, int32_t b) noexcept { return a | QuadInts::all(b); }
inline QuadDoubles operator+(QuadDoubles a, double b) noexcept { return a + allDoubles(b); }
inline QuadDoubles operator*(QuadDoubles a, double b) noexcept { return a * allDoubles(b); }

// The scalar OnePoleShelf with a left and a right instance, as one pair.
struct OnePoleShelfPair
{
    OnePolePair lowPass;
    Lanes gainMinusOne;

    OnePoleShelfPair(const OnePoleShelf& l, const OnePoleShelf& r) noexcept
        : lowPass(l.lowPass, r.lowPass), gainMinusOne(Lanes::of(l.gainMinusOne, r.gainMinusOne))
    {
    }

    Lanes processLow(Lanes x, Lanes offset) noexcept { return x + gainMinusOne * lowPass.lowPass(x, offset); }
    Lanes processHigh(Lanes x, Lanes offset) noexcept { return x + gainMinusOne * (x - lowPass.lowPass(x, offset)); }

    void storeTo(OnePoleShelf& l, OnePoleShelf& r) const noexcept { lowPass.storeTo(l.lowPass, r.lowPass); }
};

// hermiteInterpolate in every lane, step for step, for Lanes and Quad alike.
template <typename Vector>
inline Vector hermite(Vector xm1, Vector x0, Vector x1, Vector x2, Vector f) noexcept
{
    const Vector half = Vector::all(0.5f);
    const Vector c = (x1 - xm1) * half;
    const Vector v = x0 - x1;
    const Vector w = c + v;
    const Vector a = (x2 - x0) * half + (v + w);
    const Vector b = w + a;
    return ((a * f - b) * f + c) * f + x0;
}

// As gatherTaps without oneByOne, for the whole delays at wholePair (left, right; 0 or more):
// where a voice's four taps lie side by side they come in one whole-vector load each, a delay of
// 0 included, whose xm1 then takes x0 (gatherTaps loads such a voice tap by tap).
inline void gatherTapsAtAnyDelay(const float* bufL, const float* bufR, int32_t mask, int32_t rL, int32_t rR,
                                 const int32_t* wholePair, Lanes& xm1, Lanes& x0, Lanes& x1, Lanes& x2) noexcept
{
#if VORNEL_STEREO_LANES_SSE2 || VORNEL_STEREO_LANES_NEON
    const int32_t startL = (rL - 2) & mask;
    const int32_t startR = (rR - 2) & mask;
    if (startL <= mask - 3 && startR <= mask - 3)
    {
    #if VORNEL_STEREO_LANES_SSE2
        const __m128 quadL = _mm_loadu_ps(bufL + startL), quadR = _mm_loadu_ps(bufR + startR);
        const __m128 low = _mm_unpacklo_ps(quadL, quadR);  // x2L x2R x1L x1R
        const __m128 high = _mm_unpackhi_ps(quadL, quadR); // x0L x0R xm1L xm1R
        const __m128 delayed = _mm_castsi128_ps(
            _mm_cmpgt_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(wholePair)), _mm_setzero_si128()));
        x2 = { low };
        x1 = { _mm_movehl_ps(low, low) };
        x0 = { high };
        xm1 = { _mm_or_ps(_mm_and_ps(delayed, _mm_movehl_ps(high, high)), _mm_andnot_ps(delayed, high)) };
    #else
        const float32x4x2_t taps = vzipq_f32(vld1q_f32(bufL + startL), vld1q_f32(bufR + startR));
        const uint32x2_t delayed = vcgt_s32(vld1_s32(wholePair), vdup_n_s32(0));
        x2 = { vget_low_f32(taps.val[0]) };
        x1 = { vget_high_f32(taps.val[0]) };
        x0 = { vget_low_f32(taps.val[1]) };
        xm1 = { vbsl_f32(delayed, vget_high_f32(taps.val[1]), x0.v) };
    #endif
        return;
    }
#endif
    gatherTaps(bufL, bufR, mask, rL, wholePair[0], rR, wholePair[1], xm1, x0, x1, x2, true);
}

} // namespace vornel::dsp::lanes
