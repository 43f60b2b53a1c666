#pragma once

#include "shared/dsp/DspBlocks.h"

#include <atomic>

// Stereo modulation over three short delay lines (left, right and their mean): a slow and a fast
// parabolic LFO move the delay times, the centre line is blended into both sides, a width control
// cross-feeds them, each side passes two 48 Hz high-pass / 6.6 kHz low-pass stages, and the result
// is mixed with the dry input. The four modes only choose which LFO acts, the centre line's base
// delay, the centre blend and the wet gain, and every such choice glides.
// Plain C++: the processor's parameter callbacks store into the atomics below, the audio thread
// calls process(), the editor reads and zeroes the peaks and reads ledValue.
class ModulationEngine
{
public:
    enum Mode
    {
        off = 0,
        chorus = 1,
        ensemble = 2,
        tremolo = 3
    };

    // What a mode asks of the smoothers, for a given depth and rate.
    struct Targets
    {
        float slowDepth;
        float fastDepth;
        float baseDelaySeconds;
        float rate;
        float centreBlend;
        float wetGain;
    };

    static Targets targetsFor(float mode, float depth, float rate) noexcept;

    // Parabolic stand-in for 0.5 + 0.5 sin(2 pi p) on p in (-0.5, 0.5].
    static float modulationWave(float phase) noexcept
    {
        const float magnitude = phase < 0.0f ? -phase : phase;
        return (4.0f - 8.0f * magnitude) * phase + 0.5f;
    }

    struct Lfo
    {
        float inverseSampleRate = 1.0f / 44100.0f;
        float phase = 0.0f;
    };

    // The wet signal's band limits on one side.
    struct ToneStage
    {
        vornel::dsp::OnePoleFilter highPass;
        vornel::dsp::StateVariableFilter lowPass;
    };

    enum Smoother
    {
        fastDepthSmoother,
        baseDelaySmoother,
        slowDepthSmoother,
        rateSmoother,
        centreBlendSmoother,
        widthSmoother,
        mixSmoother,
        wetGainSmoother,
        numSmoothers
    };

    static constexpr float kMaxDelaySeconds = 0.05f;
    static constexpr float kSlowRateHz = 0.79f;
    static constexpr float kFastRateHz = 6.13f;
    static constexpr float kSlowSweepSeconds = 0.001241f;
    static constexpr float kFastSweepSeconds = 0.000459f;
    static constexpr float kOffWetGain = 0.8414f;

    ModulationEngine();

    // Fresh zeroed lines, filter states and smoother values; the next block starts the smoothers
    // at their targets. The LFO phases and wasOff carry on. Allocates: not on the audio thread.
    void prepare(float sampleRate);

    // In place. Channel 0 is the left input and channel 1 (when the buffer has one and
    // inputChannels is at least 2) the right; otherwise both sides take channel 0. A two-channel
    // buffer gets both sides back; any other gets their mean on channel 0 only.
    void process(float* const* channels, int numChannels, int numSamples) noexcept;

    // Parameter copies, written by the processor's callbacks on any thread.
    std::atomic<float> depth { 0.01f };  // 0 to 2
    std::atomic<float> rate { 0.01f };   // 0 to 2
    std::atomic<float> mode { 1.0f };    // 0 to 3
    std::atomic<float> stereo { 0.01f }; // width, 0 to 1
    std::atomic<float> mix { 0.005f };   // 0 to 1
    std::atomic<bool> effectOff { false };

    // Mean of the slow and fast terms of the left line.
    std::atomic<float> ledValue { 0.0f };

    bool wasOff = false;
    int inputChannels = 2;

    vornel::dsp::DelayLine lineLeft, lineRight, lineCentre;
    vornel::dsp::ParameterSmoother smoothers[numSmoothers];

    // Largest absolute sample per channel since the editor last cleared them (relaxed order).
    std::atomic<float> peakInLeft { 0.0f };
    std::atomic<float> peakInRight { 0.0f };
    std::atomic<float> peakOutLeft { 0.0f };
    std::atomic<float> peakOutRight { 0.0f };

    bool resetPending = true;
    // Set by a restored session (any thread): the next block starts the smoothers at their targets
    // instead of gliding there from the values before the restore.
    std::atomic<bool> snapRequested { false };
    Lfo slowLfo, fastLfo;

    // 0 and 1 filter the left side, 2 and 3 the right.
    ToneStage toneStages[4];

private:
    // A state that overflowed never decays back: the lines and filters start again from silence.
    void resetWetPath() noexcept;
};
