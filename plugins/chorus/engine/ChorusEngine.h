#pragma once

#include "shared/dsp/DspBlocks.h"

#include <atomic>

// Two-voice analog-style chorus/flanger: one triangle LFO sweeps two short delay lines
// (the right sweep mirrored in stereo mode), each voice wrapped in pre-/de-emphasis shelves and
// band limits like a bucket-brigade chorus, with a saturated, high-passed feedback path.
// Plain C++: the processor's parameter callbacks store into the atomics below, the audio thread
// calls process(), the editor reads and zeroes the peaks and reads ledValue.
class ChorusEngine
{
public:
    ChorusEngine();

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
    // One block's settings, its two prepared chunks and what carries between runs of chunks.
    struct Block;

    // Runs the block's chunks from the current one on for as long as their wet path takes the way
    // `path` (the ways are listed in ChorusEngine.cpp), and returns the way of the chunk it
    // stopped at. Each way is a loop of its own, so that no way's code takes the others' registers.
    template <int path>
    int runChunks(Block& block);

    // The way the last chunk of the last block took, the likeliest for the next block's first.
    int lastChunkPath = 0;

    // Chunks still to run before the serial path guesses again that a vanishing delay reads the
    // sample just written.
    int guessesToSkip = 0;

    // Zeroes every recursive state of the wet path and both delay lines, after a non-finite
    // value got into it; smoothers and the LFO are not affected.
    void resetWetPath() noexcept;
};
