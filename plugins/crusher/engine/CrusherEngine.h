#pragma once

// Bit crusher: per channel a quantiser (bits, bias, dither, optional mu-law), a 63-tap lowpass
// at half the target rate, a sample-and-hold at that rate with interpolated sampling instants,
// a second lowpass, a clamp to [-1, 1] and a mix with the dry input delayed by 65 samples.
// Plain C++: the processor's callbacks store into the atomics, the audio thread calls process(),
// the editor reads and zeroes the peaks.

#include "plugins/crusher/engine/LowpassFirTable.h"
#include "shared/dsp/DspBlocks.h"

#include <atomic>
#include <cstdint>

namespace vornel::crusher
{
// 2^x for x >= 1 from the exponent field and a quartic in the fraction: exact for whole x.
float fastExp2(float x) noexcept;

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

// 63-tap FIR over a table row. The history is written twice, 63 floats apart, so the last 63
// inputs always lie contiguous (newest first) and the dot product is one straight loop.
struct FirLowpass
{
    float tableScale = 2048.0f / 44100.0f;
    int row = 0;
    int newest = 0;
    float history[2 * kFirTaps] = {};

    void prepare(float sampleRate) noexcept;
    void clear() noexcept;
    // Row of a cutoff in Hz: 0 (silence) below fs/2048, 1023 (a plain delay) from fs/2 up.
    int rowFor(float cutoffHz) const noexcept;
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
