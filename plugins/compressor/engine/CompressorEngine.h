#pragma once

// Stereo-linked feed-forward peak compressor: a 1 ms sliding-maximum detector, a 12 dB soft
// knee, an attack/release envelope on the overshoot, 1 ms look-ahead on the audio, the "Choke"
// clipper riding on threshold plus envelope, make-up and Out gain, and a dry/wet mix.

#include "shared/dsp/DspBlocks.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <vector>

class CompressorEngine
{
public:
    CompressorEngine();

    // Parameter copies, written by the processor's callbacks (any thread) by atomic exchange.
    std::atomic<float> attackMs { 1.2f };     // 0 to 10
    std::atomic<float> releaseMs { 120.0f };  // 10 to 1000
    std::atomic<float> thresholdDb { -30.0f }; // -60 to 0
    std::atomic<float> ratioAmount { 0.5f };   // 1 - 1/R for R:1; 0 is 1:1, 1 is inf:1
    std::atomic<float> chokeDb { 11.46f };     // clipper ceiling above threshold + envelope
    std::atomic<float> outDb { 0.0f };         // -24 to 24
    std::atomic<float> mix { 0.01f };          // wet share 0 to 1
    std::atomic<bool> effectOff { false };

    // Gain change of the last processed block's last sample in dB (0 or negative; 0 while off).
    std::atomic<float> gainReductionDb { 0.0f };

    // The look-ahead delay in samples, floor(0.001 * fs): the engine delays its output by this
    // much in every mode, so the processor reports it as latency.
    std::atomic<int32_t> lookAheadSamples { 0 };

    // Largest absolute sample per channel since the editor last cleared them (relaxed order).
    std::atomic<float> inputPeakLeft { 0.0f };
    std::atomic<float> inputPeakRight { 0.0f };
    std::atomic<float> outputPeakLeft { 0.0f };
    std::atomic<float> outputPeakRight { 0.0f };

    // Allocates; never call concurrently with process().
    void prepare(double sampleRate);

    // In place. Two channels are processed as a linked stereo pair; one channel (or more than
    // two) as mono on channel 0, the further channels left as they are.
    void process(float* const* channels, int numChannels, int numSamples) noexcept;

    // The host's bypass: the input delayed by the look-ahead, as with the effect off, so a
    // bypassed track stays aligned with the latency the host compensates.
    void processBypassed(float* const* channels, int numChannels, int numSamples) noexcept;

private:
    // Samples per pass: the per-sample recursions run scalar over a chunk, the logarithms,
    // exponentials and clippers four samples at a time.
    static constexpr int kChunk = 64;

    struct BlockPeaks
    {
        float inLeft = 0.0f, inRight = 0.0f, outLeft = 0.0f, outRight = 0.0f;
    };

    void clearDetector() noexcept;
    void processOff(float* left, float* right, int numSamples) noexcept;
    // Returns the gain change of the chunk's last sample.
    template <bool Stereo>
    float processChunk(float* left, float* right, int n, float makeupTarget, BlockPeaks& peaks) noexcept;

    static constexpr float kneeDb = 6.0f;
    static constexpr float inverseKneeDb = 0.16666667f;

    float sampleRate = 44100.0f;
    bool wasOff = false;

    vornel::dsp::DelayLine lookAheadLeft, lookAheadRight;
    vornel::dsp::ParameterSmoother makeupSmoother, thresholdSmoother, ratioSmoother;

    // Sliding maximum over the last windowLength detector samples, in segments of that length:
    // the window is the head of the current segment (running prefix maximum) plus the tail of
    // the previous one (its suffix maxima, computed once the segment is complete).
    int windowLength = 1;
    int segmentPosition = 0;
    float segmentPrefixMax = 0.0f;
    std::vector<float> segment;           // windowLength samples of the current segment
    std::vector<float> previousSuffixMax; // windowLength + 1 entries, the last one 0

    // The last level and threshold that went through the static curve, and its output; NaN
    // until one has.
    float curveLevel = std::numeric_limits<float>::quiet_NaN();
    float curveThreshold = 0.0f;
    float curveTarget = 0.0f;

    float envelopeDb = 0.0f;
    float attackCoeff = 1.0f;
    float releaseCoeff = 1.0f;
};
