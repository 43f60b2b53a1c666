#pragma once

#include "shared/dsp/DspBlocks.h"

#include <atomic>

// The chorus engine as it was before the one-sample-at-a-time path of delays under three samples
// took the newest tap from a register and, at Time 0, guessed its reads: the benchmark prints it
// beside the engine, and the tests hold the engine to it. Not part of any plug-in.
class PreviousChorusEngine
{
public:
    PreviousChorusEngine();

    // Sizes the delay lines and restarts filters and smoothers (allocates: not on the audio
    // thread). The LFO phase, feedback samples, peaks and parameter copies carry on.
    void prepare(double sampleRate);

    // Processes in place. Channel 0 is the left input and channel 1 (when the buffer has one and
    // numInputChannels is at least 2) the right; otherwise both voices take channel 0. A
    // two-channel buffer gets both voices back; any other gets their average on channel 0 only.
    void process(float* const* channels, int numChannels, int numSamples);

    // Parameter copies, written by the processor's callbacks on any thread.
    std::atomic<float> timeMs { 3.7f };
    std::atomic<float> rateHz { 0.625f };
    std::atomic<float> depth { 0.00667f };
    std::atomic<float> feedback { 0.0f };
    std::atomic<float> mix { 0.005f };
    std::atomic<bool> effectOff { false };
    std::atomic<bool> stereo { true };
    std::atomic<float> ledValue { 0.0f };

    bool wasOff = false;
    float feedbackSample[2] = { 0.0f, 0.0f };

    int numInputChannels = 2;
    int numOutputChannels = 2;

    vornel::dsp::DelayLine delayLine[2];
    vornel::dsp::OnePoleFilter feedbackHighPass[2];
    vornel::dsp::ParameterSmoother delaySmoother[2];
    vornel::dsp::ParameterSmoother mixSmoother;

    std::atomic<float> inputPeakLeft { 0.0f };
    std::atomic<float> inputPeakRight { 0.0f };
    std::atomic<float> outputPeakLeft { 0.0f };
    std::atomic<float> outputPeakRight { 0.0f };

    vornel::dsp::TriangleLfo lfo;

    vornel::dsp::OnePoleFilter inputHighPass[2];
    vornel::dsp::StateVariableFilter inputBandLimit[2];
    vornel::dsp::OnePoleFilter outputHighPass[2];
    vornel::dsp::StateVariableFilter outputBandLimit[2];
    vornel::dsp::ShelvingFilter preEmphasis[2];
    vornel::dsp::ShelvingFilter deEmphasis[2];

    static constexpr float kMaxDelaySeconds = 0.05f;

private:
    // Zeroes every recursive state of the wet path and both delay lines, after a non-finite
    // value got into it; smoothers and the LFO are not affected.
    void resetWetPath() noexcept;
};
