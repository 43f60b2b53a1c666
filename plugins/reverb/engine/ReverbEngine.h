#pragma once

#include "plugins/reverb/engine/ReverbDesign.h"
#include "shared/dsp/DspBlocks.h"

#include <atomic>

// Stereo algorithmic reverb: an integer predelay, three input allpass diffusers a channel, then a
// figure-eight tank of two branches (three modulated allpasses, damping shelves and a modulated
// delay line each, every branch feeding the other), output shelves and a dry/wet law. Every
// delay is the period of a MIDI note, and Size moves all of them along the note scale.
//
// Plain C++: the processor's parameter callbacks store the knob values into the atomics below on
// any thread; process() turns changed values into delays, gains and coefficients at the start of
// a block, on the audio thread, so a block never sees half of a design.
class ReverbEngine
{
public:
    ReverbEngine();

    // Sizes and clears the sixteen delay lines and every filter state (allocates: not on the audio
    // thread). The first sample afterwards jumps every smoothed value to its target.
    void prepare(double sampleRate);

    // Processes in place. Channel 0 is the left input; the right input is channel 1 when the buffer
    // has one and numInputChannels is at least 2, else channel 0. Two or more channels get left and
    // right on channels 0 and 1; one channel gets their mean. While the effect is off the buffer is
    // left alone, and the tank is emptied once when it goes off.
    void process(float* const* channels, int numChannels, int numSamples) noexcept;

    // Empties every delay line and filter state and stops the LFO at phase 0; delays, gains and
    // smoothed values stay.
    void clear() noexcept;

    // Knob values in their own units, written by the processor's callbacks.
    std::atomic<float> size { 45.0f };
    std::atomic<float> spin { 33.0f };
    std::atomic<float> lowDb { 0.0f };
    std::atomic<float> highDb { -1.4f };
    std::atomic<float> position { 37.0f };

    // Set by a restored session (any thread): the next block's first sample jumps every smoothed
    // value to its target, as after prepare.
    std::atomic<bool> snapRequested { false };
    std::atomic<bool> insertMode { true };
    std::atomic<bool> effectOn { true };

    int numInputChannels = 2;

    // Read and zeroed by the editor; lfoPhase (in (-0.5, 0.5]) drives its lamp.
    std::atomic<float> inputPeakLeft { 0.0f };
    std::atomic<float> inputPeakRight { 0.0f };
    std::atomic<float> outputPeakLeft { 0.0f };
    std::atomic<float> outputPeakRight { 0.0f };
    std::atomic<float> lfoPhase { 0.0f };

    // The longest delay each line must hold, in seconds.
    static constexpr float kPredelayMaxSeconds = 0.025f;
    static constexpr float kTankDelayMaxSeconds[2] = { 0.25f, 0.23f };
    static constexpr float kAllpassMaxSeconds[12] = { 0.07f, 0.09f, 0.11f, 0.08f, 0.10f, 0.12f,
                                                      0.15f, 0.18f, 0.21f, 0.14f, 0.16f, 0.19f };

    // An allpass around a delay line with the damping shelves on the delayed signal.
    struct AllpassBlock
    {
        vornel::dsp::DelayLine line;
        vornel::dsp::OnePoleShelf low, high;
        float gain = 0.0f;
        float state = 0.0f;
    };

    // The state as the next sample will see it, for tests.
    const AllpassBlock& allpass(int index) const noexcept { return blocks[index]; }
    const reverb::SizeDesign& currentSizeDesign() const noexcept { return sizeDesign; }
    const reverb::PositionGains& currentGains() const noexcept { return gains; }
    const vornel::dsp::OnePoleShelf& outputLowShelf(int side) const noexcept { return outputLow[side]; }
    const vornel::dsp::OnePoleShelf& outputHighShelf(int side) const noexcept { return outputHigh[side]; }
    const vornel::dsp::OnePoleShelf& tankLowShelf(int side) const noexcept { return tankLow[side]; }
    const vornel::dsp::OnePoleShelf& tankHighShelf(int side) const noexcept { return tankHigh[side]; }

protected:
    // Protected for the plain per-sample model in the tests, which runs the same state.
    void applyChangedControls() noexcept;
    // Every filter state, the feedback samples and the LFO phase to 0; the lines keep their audio.
    void resetStates() noexcept;
    bool stateIsFinite() const noexcept;

    float sampleRate = 44100.0f;
    float inverseSampleRate = 1.0f / 44100.0f;

    vornel::dsp::DelayLine predelay[2];
    vornel::dsp::DelayLine tankDelay[2];
    // 0..2 input diffusers left, 3..5 right; 6..8 tank left, 9..11 tank right.
    AllpassBlock blocks[12];
    // The damping shelves: the tank's own and the two of every allpass, all on one design each.
    vornel::dsp::OnePoleShelf tankLow[2], tankHigh[2];
    vornel::dsp::OnePoleShelf outputLow[2], outputHigh[2];
    reverb::PositionGains gains;
    reverb::SizeDesign sizeDesign;

    // Smoothed values and their targets: predelay (2), diffuser periods (6), tank periods (4 left,
    // 4 right), modulation depth and wet level, in that order.
    static constexpr int kSmoothed = 18;
    static constexpr int kPredelayIndex = 0;
    static constexpr int kInputIndex = 2;
    static constexpr int kTankLeftIndex = 8;
    static constexpr int kTankRightIndex = 12;
    static constexpr int kDepthIndex = 16;
    static constexpr int kWetIndex = 17;
    float smoothed[kSmoothed] = {};
    float targets[kSmoothed] = {};
    float smoothingTarget = 1.0f;
    float smoothingCoefficient = 1.0f;

    float lfoIncrement = 0.0f;
    float phase = 0.0f;
    float feedbackSample[2] = { 0.0f, 0.0f };
    bool wasOn = true;

    // The knob values the current design was made from; NaN forces a new design.
    float designedSize, designedSpin, designedLow, designedHigh, designedPosition;
    bool designedInsertMode = true;
};
