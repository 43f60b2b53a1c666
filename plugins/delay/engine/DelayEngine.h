#pragma once

#include "plugins/delay/engine/DelayChannel.h"
#include "plugins/delay/engine/SyncDivisions.h"
#include "plugins/delay/engine/TapeBuffer.h"
#include "shared/dsp/DspBlocks.h"

#include <atomic>
#include <cmath>
#include <cstdint>

// The four PingPong gains: how much of each input feeds each delay.
struct PingPongGains
{
    float leftFromLeft, leftFromRight, rightFromLeft, rightFromRight;
};

// p = 0 crosses the inputs into the opposite delays; p = +1 / -1 sends the mono sum into
// the right / left delay only.
PingPongGains pingPongGains(float p) noexcept;

// The Vornel Delay's signal processing: tape or bucket-brigade echoes with crossed feedback,
// Tone band-pass and soft saturation in the loop, Spin modulation and the PingPong input mix.
//
// Threads: the setters and the parameter atomics may be written from any thread at any
// time. Single values are read by the audio thread as they come; grouped changes (delay type
// with its channel reset, Tone coefficients, PingPong gains) are posted and applied by
// process() at the start of the next block, never inside one. prepare() must not overlap
// process(). Nothing on the audio thread locks or allocates.
class DelayEngine
{
public:
    static constexpr int kMaxStages = 32768;
    static constexpr float kMaxDelaySeconds = 5.0f;

    DelayEngine();
    DelayEngine(const DelayEngine&) = delete;
    DelayEngine& operator=(const DelayEngine&) = delete;

    // Sizes every buffer for the largest model at this rate; the next block re-applies the
    // posted delay type (with its reset), Tone and PingPong.
    void prepare(double sampleRate);

    // In place. Channel 0 is left and channel 1 right; with any other channel count channel 0
    // gets the mono sum and further channels are left alone. No channels or no samples is fine.
    void process(float* const* channels, int numChannels, int numSamples) noexcept;

    // Parameter callbacks: each takes its parameter's value and may run on any thread. A
    // non-finite value leaves the copy as it was.
    void setTime(float milliseconds) noexcept;
    void setSyncTime(float divisionIndex) noexcept;
    void setFeedback(float percent) noexcept;
    void setTone(float note) noexcept;
    void setSpin(float percent) noexcept;
    void setMix(float percent) noexcept;
    void setSync(float value) noexcept;
    void setBypass(float value) noexcept;
    // 0 tape; 1 to 5 bucket-brigade with 1024 x 2^(k-1) stages; any other k 32768 stages.
    // Every call resets both channels (at the start of the next block).
    void setDelayType(int k) noexcept;
    // The "TapeMode" value rounded as the callback does, safe for NaN and huge values.
    static int delayTypeForValue(float value) noexcept;
    void setPingPong(float value) noexcept;
    // The play head's tempo, once per block before process(); 0 and non-finite are ignored.
    void setHostTempo(double bpm) noexcept;

    // Parameter copies (any thread writes, the audio thread reads).
    std::atomic<float> timeMs { 500.0f };
    std::atomic<float> syncFactor { 24.0f };
    std::atomic<bool> syncOn { false };
    std::atomic<float> feedback { 0.56f };
    std::atomic<float> spinDepth { 0.0f };
    std::atomic<float> mix { 0.5f };
    std::atomic<bool> effectOff { false };
    std::atomic<float> toneNote { 64.0f };
    std::atomic<float> pingPong { 0.0f };
    // Tempo the host last reported, 120 until it reports one; the editor reads it too.
    std::atomic<float> hostTempo { 120.0f };

    // Editor readings: peaks raised by the audio thread, read and zeroed by the editor.
    std::atomic<float> inputPeakLeft { 0.0f };
    std::atomic<float> inputPeakRight { 0.0f };
    std::atomic<float> outputPeakLeft { 0.0f };
    std::atomic<float> outputPeakRight { 0.0f };
    // The Spin LFO after the last processed block, -1 to 1.
    std::atomic<float> ledValue { 0.0f };

    // Bus channel counts, copied by prepareToPlay before prepare().
    int32_t numInputChannels = 2;
    int32_t numOutputChannels = 2;

    // Phase counted in quarter cycles, in [-2, 2): the rate is increment x fs / 4 Hz.
    struct SpinLfo
    {
        std::atomic<float> baseIncrement { 4.0f / 44100.0f };
        std::atomic<float> increment { 0.0f };
        float phase = 0.0f;
    } lfo;

    // Audio-thread state, readable by tests.
    bool wasOff = false;
    float tempoBpm = 120.0f;
    float loopOut[2] {};
    float inputGainTarget[4] { 0.0f, 1.0f, 1.0f, 0.0f };
    bool tapeMode = true;
    DelayChannel bbd[2];
    vornel::dsp::StateVariableFilter toneFilter[2];
    float dryGain = 1.0f;
    float wetGain = 0.0f;
    TapeBuffer tape[2];
    vornel::dsp::DelayLine tapeLine[2];
    vornel::dsp::ParameterSmoother inputGainSmoother[4];
    vornel::dsp::ParameterSmoother mixSmoother;
    vornel::dsp::ParameterSmoother feedbackSmoother;

    // Lets tests run the plain scalar loops, to compare them with the vectorised ones.
    bool allowVectorisedTape = true;
    bool allowPairedBbd = true;

private:
    // Drops the echoes in flight: tape back at 0.5 s, lines and Tone filters silent. Audio
    // thread only (or before processing starts).
    void resetChannels() noexcept;
    void applyPendingChanges() noexcept;
    void applyDelayType(int k) noexcept;
    void retuneTone(float note) noexcept;
    // The plain loop, one channel after the other.
    template <bool useTape>
    void processSamples(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                        int numSamples, float delaySeconds) noexcept;
    // The same operations, lane by lane, with the left and right channels side by side; Lines
    // runs the tape or the bucket-brigade model's part of each sample.
    template <typename Lines>
    void processPaired(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int numSamples,
                       float delaySeconds) noexcept;

    // Sequence number (high 32 bits) and k (low 32 bits) of the latest delay-type request.
    std::atomic<uint64_t> delayTypeRequest { 0 };
    uint32_t appliedDelayTypeSequence = 0;
    float appliedToneNote = 0.0f;
    float appliedPingPong = 0.0f;
    bool toneApplied = false;
    bool pingPongApplied = false;
};
