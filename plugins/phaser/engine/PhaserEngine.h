#pragma once

// Stereo phaser: one triangle LFO (read by the right channel at an adjustable phase offset)
// sweeps two all-pass state-variable stages per channel around a centre note; Tone reshapes
// everything around the stages (input level, a low shelf, a high-pass, the stage damping and the
// feedback); bass and treble shelves follow. Plain C++: the processor's parameter callbacks store
// into the atomics below, the audio thread calls process(), the editor reads and zeroes the peaks
// and reads ledValue.

#include "shared/dsp/DspBlocks.h"

#include <atomic>

class PhaserEngine
{
public:
    PhaserEngine();

    // Restarts filters and smoothers for the sample rate (the smoothed Center, Depth and Tone
    // start again from 0, so the effect fades in). The LFO phase, feedback samples, readings and
    // parameter copies carry on. numInputChannels must be set first.
    void prepare(double sampleRate) noexcept;

    // In place, on channels 0 and 1; further channels are left as they are. With one channel only
    // the left phaser runs and the right readings follow it. Does nothing while bypassed.
    void process(float* const* channels, int numChannels, int numSamples) noexcept;

    // Parameter copies, written by the processor's callbacks (any thread) by atomic exchange.
    std::atomic<float> rate { 0.036f };    // LFO Hz
    std::atomic<float> phase { 0.07f };    // right-channel LFO offset in cycles, -0.5 to 0.5
    std::atomic<float> center { 72.0f };   // MIDI note
    std::atomic<float> depth { 30.0f };    // semitones
    std::atomic<float> tone { 0.78f };     // 0 to 1
    std::atomic<float> bassDb { 0.0f };
    std::atomic<float> trebleDb { 0.0f };
    std::atomic<bool> bypassed { false };

    // Readings for the editor: the left LFO's triangle at the end of the last block, the lamp
    // value (1 + lfoValue) / 2, and the largest absolute samples since the editor cleared them.
    std::atomic<float> lfoValue { -1.0f };
    std::atomic<float> ledValue { 0.0f };
    std::atomic<float> peakInLeft { 0.0f };
    std::atomic<float> peakInRight { 0.0f };
    std::atomic<float> peakOutLeft { 0.0f };
    std::atomic<float> peakOutRight { 0.0f };

    int numInputChannels = 2;
    float sampleRate = 44100.0f;
    float inverseSampleRate = 1.0f / 44100.0f;

    vornel::dsp::ParameterSmoother centerSmoother, depthSmoother, toneSmoother;
    float lfoIncrement = 1.0f / 44100.0f;
    float phaseOffset = 0.0f;
    float lfoPhase = 0.0f;

    vornel::dsp::OnePoleShelf bassShelf[2], trebleShelf[2];

    // Each channel's path, as it stands after the last block (process() runs both channels side by
    // side and writes them back at its end).
    struct PhaserChannel
    {
        float inputGain = 0.6f;
        float wetAmount = 0.0f;
        vornel::dsp::OnePoleShelf toneShelf;
        vornel::dsp::OnePoleFilter highPass;
        vornel::dsp::StateVariableFilter stage1, stage2;
        float feedbackScale = 1.0f;
        float feedbackAmount = 0.0f;
        float feedbackSample = 0.0f;
    };
    PhaserChannel channel[2];

    // One stage's step, as process() runs it on both channels: lp + hp - 2 bp, with k = 2 the
    // second-order all-pass.
    static float stageOutput(vornel::dsp::StateVariableFilter& stage, float x) noexcept
    {
        const auto y = stage.process(x);
        return y.lp + y.hp - 2.0f * y.bp;
    }

    static constexpr float kBassCornerHz = 300.0f;
    static constexpr float kTrebleCornerHz = 3000.0f;

private:
    // The smoothed Tone the channels' tone terms were last computed for (they are pure functions
    // of it, so an unchanged value needs no new coefficients).
    float toneTermsFor = -1.0f;

    // Writes the tone terms of a smoothed Tone into both channels' records.
    void applyToneTerms(float smoothedTone) noexcept;
    // Zeroes every recursive state of the signal path, after a non-finite value got into it;
    // smoothers and the LFO are not affected.
    void resetSignalPath() noexcept;
};
