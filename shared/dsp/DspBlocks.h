#pragma once

// Per-sample DSP building blocks shared by the Vornel engines.
// Plain C++ (no JUCE), single precision throughout. Each block is a small value type an
// engine holds by value, prepares for the sample rate and runs once per sample.
// The constants are written with exactly the digits the engines were tuned with; do not
// replace them with "nicer" values (0.333333 is not 1/3 here).

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vornel::dsp
{

// Meter readings: a block's peak raises the reading, which the editor reads and clears.
inline void raisePeak(std::atomic<float>& peak, float blockPeak) noexcept
{
    if (blockPeak > peak.load(std::memory_order_relaxed))
        peak.store(blockPeak, std::memory_order_relaxed);
}

// Larger of a peak and |x|; a NaN never raises a peak.
inline float raisePeak(float peak, float x) noexcept
{
    const float a = std::fabs(x);
    return a > peak ? a : peak;
}

// Added to every recursive state after its update so that decaying tails never turn into
// denormal numbers (which are very slow on x86 without flush-to-zero).
constexpr float kDenormalOffset = 1e-18f;

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

// Upper limit of pi*fc/fs for the prewarp and the state-variable filter, a little below pi/2.
constexpr float kCutoffLimit = 1.50845f;

// Polynomial tangent for the one-pole prewarp. The argument is clamped from above only, and the
// comparison is written so that NaN also lands on the clamp.
inline float tanApprox(float x) noexcept
{
    x = (x < kCutoffLimit) ? x : kCutoffLimit;
    const float x2 = x * x;
    const float x3 = x * x2;
    const float x5 = x2 * x3;
    return (0.333333f * x3 + x) + 0.133333f * x5;
}

// 4-point, 3rd-order Hermite between x0 (f = 0) and x1 (f = 1); xm1 and x2 are the outer taps.
inline float hermiteInterpolate(float xm1, float x0, float x1, float x2, float f) noexcept
{
    const float c = (x1 - xm1) * 0.5f;
    const float v = x0 - x1;
    const float w = c + v;
    const float a = (x2 - x0) * 0.5f + (v + w);
    const float b = w + a;
    return ((a * f - b) * f + c) * f + x0;
}

// Rational (Pade) tanh: odd, exactly 1 at 3, unbounded (grows like x/9), never a gain above 1.
inline float padeTanh(float x) noexcept
{
    const float x2 = x * x;
    return ((x2 + 27.0f) * x) / (x2 * 9.0f + 27.0f);
}

struct MixGains
{
    float dryGain;
    float wetGain;
};

// S-curved dry/wet law: slow change at both ends of the control, (0.75, 0.75) in the middle.
inline MixGains sCurveMix(float m) noexcept
{
    const float s = 2.0f * m - 1.0f;
    const float c = (1.0f - std::fabs(s) * 0.5f) * s + 0.5f;
    return { (1.0f + c) * (1.0f - c), c * (2.0f - c) };
}

// Real-valued MIDI note number to Hz (note 69 is 439.9993 Hz with these constants).
inline float midiNoteToHz(float n) noexcept
{
    return std::exp2(n * 0.0833333f) * 8.175799f;
}

// The delay time in seconds whose pitch is MIDI note n: lengths tuned on the note scale.
inline float notePeriod(float n) noexcept
{
    return 1.0f / midiNoteToHz(n);
}

// Soft clipper of ceiling P: P * cbrt(tanh((x / P)^3)). Odd, near x for small x, bounded by P.
inline float cbrtTanhClip(float x, float ceiling) noexcept
{
    const float u = x / ceiling;
    return ceiling * std::cbrt(std::tanh(u * u * u));
}

// Topology-preserving one-pole low-pass (trapezoidal integrator); the high-pass is x - lp.
struct OnePoleFilter
{
    float piOverSampleRate = 0.0f;
    float warpedCutoff = 0.0f;
    float gain = 0.0f;
    float state = 0.0f;

    void prepare(float sampleRate, float cutoffHz) noexcept
    {
        piOverSampleRate = kPi / sampleRate;
        warpedCutoff = tanApprox(piOverSampleRate * cutoffHz);
        gain = warpedCutoff / (warpedCutoff + 1.0f);
        state = 0.0f;
    }

    // A new corner for a filter that is running: the state carries on.
    void setCutoff(float cutoffHz) noexcept
    {
        warpedCutoff = tanApprox(piOverSampleRate * cutoffHz);
        gain = warpedCutoff / (warpedCutoff + 1.0f);
    }

    // Returns the low-pass output.
    float process(float x) noexcept
    {
        const float v = (x - state) * gain;
        const float lp = state + v;
        state = lp + v + kDenormalOffset;
        return lp;
    }
};

// Topology-preserving state-variable filter. The coefficient is the raw pi*fc/fs (no tangent)
// clamped to [0, kCutoffLimit], so it stays cheap to recompute.
struct StateVariableFilter
{
    struct Output
    {
        float hp;
        float bp;
        float lp;
    };

    float piOverSampleRate = 0.0f;
    float cutoffHz = 0.0f;
    float resonance = 0.0f;
    float g = 0.0f;
    float k = 0.0f;
    float gPlusK = 0.0f;
    float normaliser = 0.0f;
    float s1 = 0.0f;
    float s2 = 0.0f;

    void prepare(float sampleRate, float cutoff, float res) noexcept
    {
        piOverSampleRate = kPi / sampleRate;
        resonance = res;
        setCutoff(cutoff);
        s1 = 0.0f;
        s2 = 0.0f;
    }

    // Retunes with the state kept, as a swept filter needs.
    void setCutoff(float cutoff) noexcept
    {
        cutoffHz = cutoff;
        const float raw = piOverSampleRate * cutoff;
        // Written so that NaN and values at or above the limit give the limit.
        const float upper = (raw < kCutoffLimit) ? raw : kCutoffLimit;
        k = 2.0f * (1.0f - resonance);
        setCoefficient((upper > 0.0f) ? upper : 0.0f);
    }

    // The same with the frequency coefficient g already computed.
    void setCoefficient(float coefficient) noexcept
    {
        g = coefficient;
        gPlusK = g + k;
        normaliser = 1.0f / (gPlusK * g + 1.0f);
    }

    Output process(float x) noexcept
    {
        const float hp = (x - (gPlusK * s1 + s2)) * normaliser;
        const float bp = s1 + g * hp;
        const float lp = s2 + g * bp;
        s1 = bp + g * hp + kDenormalOffset;
        s2 = lp + g * bp + kDenormalOffset;
        return { hp, bp, lp };
    }
};

// First-order shelf built on a one-pole: gain 1 below the corner, A above it. The gains are
// passed as fixed constants (sqrt(A) and A - 1) rather than computed at run time.
struct ShelvingFilter
{
    float cornerHz = 0.0f;
    float sqrtGain = 0.0f;
    float gainMinusOne = 0.0f;
    OnePoleFilter lowPass;

    void prepare(float sampleRate, float corner, float sqrtA, float aMinusOne) noexcept
    {
        cornerHz = corner;
        sqrtGain = sqrtA;
        gainMinusOne = aMinusOne;
        lowPass.prepare(sampleRate, corner * sqrtA);
    }

    float process(float x) noexcept
    {
        const float lp = lowPass.process(x);
        return (x - lp) * gainMinusOne + x;
    }
};

// First-order shelf in one-pole form, with A = 10^(dB/40) (the shelf's gain is A squared).
// Low: y = x + (A^2 - 1) lp, the low-pass at corner / A. High: y = x + (A^2 - 1)(x - lp), the
// low-pass at corner * A. Each engine computes A with its own constant and calls the set function
// whenever the gain or the corner moves; the filter state carries on.
struct OnePoleShelf
{
    float gainMinusOne = 0.0f;
    OnePoleFilter lowPass;

    void prepare(float sampleRate) noexcept { lowPass.prepare(sampleRate, 1000.0f); gainMinusOne = 0.0f; }

    void setLow(float cornerHz, float a) noexcept
    {
        lowPass.setCutoff(cornerHz / a);
        gainMinusOne = a * a - 1.0f;
    }

    void setHigh(float cornerHz, float a) noexcept
    {
        lowPass.setCutoff(cornerHz * a);
        gainMinusOne = a * a - 1.0f;
    }

    float processLow(float x) noexcept { return x + gainMinusOne * lowPass.process(x); }

    float processHigh(float x) noexcept { return x + gainMinusOne * (x - lowPass.process(x)); }

    void reset() noexcept { lowPass.state = 0.0f; }
};

// One-pole parameter smoothing with the raw 2*pi*fc/fs as coefficient (no exponential mapping).
struct ParameterSmoother
{
    float twoPiOverSampleRate = 0.0f;
    float coefficient = 0.0f;
    float value = 0.0f;

    void prepare(float sampleRate, float cutoffHz) noexcept
    {
        twoPiOverSampleRate = kTwoPi / sampleRate;
        const float raw = twoPiOverSampleRate * cutoffHz;
        coefficient = (raw > 0.0f) ? ((raw < 1.0f) ? raw : 1.0f) : 0.0f;
        value = 0.0f;
    }

    float next(float target) noexcept
    {
        value = (target - value) * coefficient + value + kDenormalOffset;
        return value;
    }
};

// Power-of-two circular delay buffer read with 4-point Hermite interpolation. Indices wrap by
// masking only, so no delay value can make a read leave the buffer.
struct DelayLine
{
    float sampleRate = 0.0f;
    int32_t size = 0;
    int32_t mask = 0;
    float delaySamples = 0.0f;
    int32_t delayInt = 0;
    float delayFrac = 0.0f;
    int32_t writeIndex = 0;
    std::vector<float> buffer;

    // Allocates unless the buffer has this size already (then zeroes it); call only outside the
    // audio callback.
    void prepare(float fs, float maxSeconds)
    {
        sampleRate = fs;
        // "+ 2" keeps room for the two older interpolator taps at the longest delay.
        size = static_cast<int32_t>(std::exp2(std::ceil(std::log2(maxSeconds * fs + 2.0f))));
        mask = size - 1;
        delaySamples = 0.0f;
        delayInt = 0;
        delayFrac = 0.0f;
        writeIndex = 0;
        if (buffer.size() == static_cast<size_t>(size))
            std::fill(buffer.begin(), buffer.end(), 0.0f);
        else
            std::vector<float>(static_cast<size_t>(size), 0.0f).swap(buffer);
    }

    void setDelay(float seconds) noexcept
    {
        delaySamples = seconds * sampleRate;
        delayInt = static_cast<int32_t>(std::floor(delaySamples));
        delayFrac = delaySamples - static_cast<float>(delayInt);
    }

    float writeAndRead(float x) noexcept
    {
        float* const buf = buffer.data();
        buf[writeIndex] = x;
        const int32_t r = writeIndex - delayInt;
        const float x0 = buf[r & mask];
        const float x1 = buf[(r - 1) & mask];
        const float x2 = buf[(r - 2) & mask];
        // Below one sample of delay the slot after the write position holds the oldest sample
        // of the ring, not a newer one.
        const float xm1 = (delayInt > 0) ? buf[(r + 1) & mask] : x0;
        const float y = hermiteInterpolate(xm1, x0, x1, x2, delayFrac);
        writeIndex = (writeIndex + 1) & mask;
        return y;
    }

    void clear() noexcept
    {
        std::fill(buffer.begin(), buffer.end(), 0.0f);
    }
};

// Triangle LFO from a phase accumulator in (-0.5, 0.5]; the phase survives prepare.
struct TriangleLfo
{
    float inverseSampleRate = 0.0f;
    float increment = 0.0f;
    float phase = 0.0f;

    void prepare(float sampleRate) noexcept { inverseSampleRate = 1.0f / sampleRate; }

    void setRate(float hz) noexcept { increment = hz * inverseSampleRate; }

    float next() noexcept
    {
        phase = phase + increment;
        if (0.5f < phase)
            phase = phase - 1.0f;
        return (std::fabs(phase) - 0.25f) * 4.0f;
    }
};

} // namespace vornel::dsp
