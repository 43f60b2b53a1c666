#pragma once

// Bit crusher: per channel a quantiser (bits, bias, dither, optional mu-law), a 63-tap lowpass
// at half the target rate, a sample-and-hold at that rate with interpolated sampling instants,
// a second lowpass, a clamp to [-1, 1] and a mix with the dry input delayed by 65 samples.
// Plain C++: the processor's callbacks store into the atomics, the audio thread calls process(),
// the editor reads and zeroes the peaks.

#include "plugins/crusher/engine/LowpassFirTable.h"
#include "shared/dsp/DspBlocks.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

namespace vornel::crusher
{
// 2^x for x >= 1 from the exponent field and a quartic in the fraction: exact for whole x.
float fastExp2(float x) noexcept;

namespace detail
{
inline float signOf(float x) noexcept
{
    return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f);
}

// Written so that NaN lands on the upper bound.
inline float clampTo(float x, float lo, float hi) noexcept
{
    return x < hi ? (x > lo ? x : lo) : hi;
}

inline float dot(const float* taps, const float* window) noexcept
{
    // Eight partial sums the compiler keeps in vector registers.
    float sums[8] = {};
    for (int k = 0; k < kFirRowLength; k += 8)
        for (int j = 0; j < 8; ++j)
            sums[j] += taps[k + j] * window[k + j];
    return ((sums[0] + sums[4]) + (sums[1] + sums[5])) + ((sums[2] + sums[6]) + (sums[3] + sums[7]));
}
} // namespace detail

// The linear congruential dither source; r in [-1, 1).
struct NoiseGenerator
{
    uint32_t seed = 1;

    float next() noexcept
    {
        seed = seed * 69069u + 1234567u;
        return (float) (int32_t) seed * 4.65661287e-10f; // 2^-31
    }
};

struct CrusherQuantiser
{
    float bias = 1e-12f;
    float dither = 0.0f;
    float levels = 1.0f; // L = 2^bits - 1, also the mu of the mu-law curve
    float halfLevels = 0.5f;
    float step = 1.0f;
    float twoSteps = 2.0f; // spacing of the output values
    float gain = 0.25f;
    float offset = 1e-12f;
    float noiseAmount = 0.0f;
    std::atomic<bool> muLaw { false };

    void setUp(float biasValue, float bitsValue, float ditherValue) noexcept;
    // x is finite; r is the sample's noise draw.
    float process(float x, float r, bool useMuLaw) const noexcept;
};

// 63-tap FIR over a table row, a chunk of samples at a time. The history and the chunk lie in
// one buffer in time order, so every output is one straight dot product (the rows are
// symmetric, so the window need not be reversed), and no load waits on a store just made.
struct FirLowpass
{
    static constexpr int kChunk = 64;
    static constexpr int kHistory = kFirTaps - 1;

    float tableScale = 2048.0f / 44100.0f;
    int row = 0; // of the last sample
    // The last 62 inputs, oldest first, then room for a chunk, then the one float that the
    // rows' zero tap meets after the last sample (always 0).
    float line[kHistory + kChunk + 1] = {};

    void prepare(float sampleRate) noexcept;
    void clear() noexcept;
    // Row of a cutoff in Hz: 0 (silence) below fs/2048, 1023 (a plain delay) from fs/2 up.
    int rowFor(float cutoffHz) const noexcept;
    // n at most kChunk; in and out do not overlap.
    void process(const float* in, const int* rows, float* out, int n) noexcept;
    float process(float x, int tableRow) noexcept;
};

struct SampleHold
{
    float inverseSampleRate = 1.0f / 44100.0f;
    float ratio = 1.0f;
    float inverseRatio = 1.0f;
    float phase = 0.0f;
    float fraction = 0.0f;
    float h0 = 0.0f, h1 = 0.0f, h2 = 0.0f, h3 = 0.0f; // newest first
    float held = 0.0f;
    float previousHeld = 0.0f;

    void prepare(float sampleRate) noexcept;
    void clear() noexcept;
    void setRate(float hz) noexcept;
    float process(float y) noexcept;
};

// The per-sample steps, inline so that the channel loop holds them whole.
inline float CrusherQuantiser::process(float x, float r, bool useMuLaw) const noexcept
{
    float u = x;
    if (useMuLaw)
        u = detail::signOf(x) * std::log2(1.0f + levels * std::fabs(x)) / std::log2(1.0f + levels);
    const float v = detail::clampTo(u + offset + r * noiseAmount, -1.0f, 1.0f);
    // The largest whole number strictly below v * L / 2: a boundary goes one value lower.
    float q = (std::ceil(v * halfLevels) - 1.0f) * twoSteps;
    if (useMuLaw)
    {
        const float p = q + step;
        q = detail::signOf(p) * (std::pow(1.0f + levels, std::fabs(p)) - 1.0f) / levels - step;
    }
    return q * gain;
}

inline int FirLowpass::rowFor(float cutoffHz) const noexcept
{
    const float position = cutoffHz * tableScale;
    if (position >= (float) (kFirRows - 1))
        return kFirRows - 1;
    return position > 0.0f ? (int) position : 0;
}

inline void FirLowpass::process(const float* in, const int* rows, float* out, int n) noexcept
{
    std::copy(in, in + n, line + kHistory);
    for (int i = 0; i < n; ++i)
        out[i] = detail::dot(kLowpassFirTable[(size_t) rows[i]].data(), line + i);
    row = rows[n - 1];
    std::copy(line + n, line + n + kHistory, line);
}

inline float FirLowpass::process(float x, int tableRow) noexcept
{
    float y = 0.0f;
    process(&x, &tableRow, &y, 1);
    return y;
}

inline float SampleHold::process(float y) noexcept
{
    h3 = h2;
    h2 = h1;
    h1 = h0;
    h0 = y;
    previousHeld = held;
    phase += ratio;
    if (phase > 1.0f)
    {
        phase -= 1.0f;
        // The part of this sample period after the sampling instant: the output averages the
        // old and the new step over the period.
        fraction = phase * inverseRatio;
        held = vornel::dsp::hermiteInterpolate(h0, h1, h2, h3, fraction);
        return (1.0f - fraction) * previousHeld + fraction * held;
    }
    return held;
}

//==============================================================================
class CrusherEngine
{
public:
    // The dry path and the bypassed signal are this late; the wet path one sample less.
    static constexpr int dryDelaySamples = 65;

    CrusherEngine();

    // Sizes the dry lines and restarts filters, holds and smoothers (allocates: not on the
    // audio thread). The noise sequence, peaks and parameter copies carry on.
    void prepare(double sampleRate);

    // In place on one or two channels (further channels are left as they are); a block without
    // channels or samples is left alone.
    void process(float* const* channels, int numChannels, int numSamples) noexcept;

    // The host's bypass: the input delayed as the dry path is, so the track keeps the latency
    // the host compensates. The wet path restarts from silence afterwards.
    void processBypassed(float* const* channels, int numChannels, int numSamples) noexcept;

    void setMuLaw(bool on) noexcept;

    // Parameter copies, written by the processor's callbacks on any thread.
    std::atomic<float> bias { 0.0f };
    std::atomic<float> bits { 4.0f };
    std::atomic<float> dither { 0.0f };
    std::atomic<float> inputFilterShift { 0.0f };  // semitones
    std::atomic<float> rate { 8000.0f };           // Hz
    std::atomic<float> outputFilterShift { 0.0f }; // semitones
    std::atomic<float> mix { 0.005f };             // wet share 0 to 1
    std::atomic<bool> bypassed { false };

    // Largest absolute sample per channel since the editor last cleared them (relaxed order).
    std::atomic<float> inputPeakLeft { 0.0f };
    std::atomic<float> inputPeakRight { 0.0f };
    std::atomic<float> outputPeakLeft { 0.0f };
    std::atomic<float> outputPeakRight { 0.0f };

    CrusherQuantiser quantisers[2];
    FirLowpass inputFilters[2];
    SampleHold sampleHolds[2];
    FirLowpass outputFilters[2];
    vornel::dsp::DelayLine dryLines[2];
    // Mix (25 Hz), input and output cutoffs (5 Hz), per channel.
    vornel::dsp::ParameterSmoother mixSmoothers[2];
    vornel::dsp::ParameterSmoother inputCutoffSmoothers[2];
    vornel::dsp::ParameterSmoother outputCutoffSmoothers[2];
    // Per instance: two instances on two audio threads never share it.
    NoiseGenerator noise;
    bool wasBypassed = false;

private:
    struct ChannelPeaks
    {
        float in = 0.0f, out = 0.0f;
    };

    void clearWetPath() noexcept;
    void delayDry(float* samples, int channel, int numSamples) noexcept;
    ChannelPeaks processChannel(float* samples, int channel, int numSamples, float inputCutoff, float outputCutoff,
                                float mixTarget, bool useMuLaw) noexcept;
};
} // namespace vornel::crusher
