#pragma once

// The delay engine as it was before its bucket-brigade lines ran side by side in stereo lanes:
// the benchmark prints it beside the engine. Not part of any plug-in.

#include "plugins/delay/engine/SyncDivisions.h"
#include "shared/dsp/DspBlocks.h"
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>

namespace previous
{



// One bucket-brigade delay line: a fixed number of stages clocked at stages / delay, between
// an anti-alias and a reconstruction low-pass tuned to 0.4204 x the clock, so that long
// delays and short chips sound dark and a moving delay bends the pitch.
class DelayChannel
{
public:
    // Four state-variable low-passes in series, one cutoff: an eighth-order near-Butterworth.
    struct FilterChain
    {
        float maxCutoffHz = 0.0f;
        vornel::dsp::StateVariableFilter stages[4];

        float process(float x) noexcept
        {
            for (auto& stage : stages)
                x = stage.process(x).lp;
            return x;
        }
    };

    static constexpr float kStageResonance[4] { 0.80491614f, 0.44444442f, 0.16846830f, 0.019223273f };
    static constexpr float kCutoffPerClockHz = 0.4204f;
    // Bounds the clock, and with it the work per sample.
    static constexpr float kShortestDelaySeconds = 0.005f;

    DelayChannel() = default;
    DelayChannel(const DelayChannel&) = delete;
    DelayChannel& operator=(const DelayChannel&) = delete;

    // Chains set up for 44100 Hz, then prepare(44100, 16384); the engine's prepare follows.
    void initDefaults();
    // Allocates the bucket ring; the only allocation the line makes.
    void prepare(float fs, int32_t newCapacity);
    // Restart from an empty chip: the old bucket contents are never heard again.
    void reset() noexcept;
    void setStages(int32_t n) noexcept;
    // Clock = stages / max(seconds, 5 ms); both chains retuned to 0.4204 x the clock.
    void setDelay(float seconds) noexcept;
    static void retuneFilters(FilterChain& chain, float cutoffHz) noexcept;
    float processBbdSample(float x) noexcept;

    float sampleRate = 0.0f;
    float inverseSampleRate = 0.0f;
    int32_t capacity = 0;
    int32_t stages = 0;
    int32_t bucketIndex = 0;
    bool firstPass = true;
    std::unique_ptr<float[]> buckets;
    float clockHz = 0.0f;
    float ticksPerSample = 0.0f;
    float samplesPerTick = 0.0f;
    float inputHistory[4] {};  // anti-alias output, newest first
    float outputHistory[4] {}; // bucket reads, newest first
    float tickPhase = 0.0f;
    FilterChain antiAliasFilter;
    FilterChain reconstructionFilter;

private:
    void setupChain(FilterChain& chain, float fs) noexcept;
    void runTicksOneByOne() noexcept;
    void runTicks(int32_t ticks, float phaseBeforeTicks) noexcept;

    // setDelay is called every sample; an unchanged delay skips the divisions.
    float tunedDelaySeconds = -1.0f;
    int32_t tunedStages = -1;
};




// The four PingPong gains: how much of each input feeds each delay.
struct PingPongGains
{
    float leftFromLeft, leftFromRight, rightFromLeft, rightFromRight;
};

// p = 0 crosses the inputs into the opposite delays; p = +1 / -1 sends the mono sum into
// the right / left delay only.
PingPongGains pingPongGains(float p) noexcept;

// The tape transport of one channel: the tape runs at a speed inversely proportional to the
// wanted delay, so after a change the heard delay follows at tape speed and bends the pitch.
class TapeBuffer
{
public:
    // The heard delay never leaves [kShortestDelaySeconds, maxDelay]: a large downward jump
    // of the wanted delay would otherwise step it below zero, round the ring.
    static constexpr float kShortestDelaySeconds = 0.002f;

    void prepare(float fs);
    void reset() noexcept;
    // One sample of the transport for the wanted delay (already within [2 ms, maxDelay]);
    // returns the delay in seconds at which the audio line is read now.
    float advance(float target) noexcept;

    // The per-sample state, so that the engine's loop can hold it in registers for a block.
    struct Motion
    {
        double currentDelay;
        float rate;
        float samplesSinceReset;
        int32_t historyWriteIndex;
    };
    Motion motion() const noexcept { return { currentDelay, rate, samplesSinceReset, history.writeIndex }; }
    void setMotion(const Motion& m) noexcept;
    inline float step(Motion& m, float* historyBuffer, float target) const noexcept;

    float maxDelay = 5.0f;
    float initialDelay = 0.5f;
    float rate = 0.0f;
    vornel::dsp::DelayLine history; // wanted delay of every past sample
    float inverseSampleRate = 1.0f / 44100.0f;
    double currentDelay = 0.5;
    float sampleRate = 44100.0f;
    float samplesSinceReset = 0.0f;
};

inline float TapeBuffer::step(Motion& m, float* historyBuffer, float target) const noexcept
{
    const float d = static_cast<float>(m.currentDelay);
    m.currentDelay += static_cast<double>(m.rate * inverseSampleRate);
    if (!(m.currentDelay > static_cast<double>(kShortestDelaySeconds)))
        m.currentDelay = static_cast<double>(kShortestDelaySeconds);
    else if (m.currentDelay > static_cast<double>(maxDelay))
        m.currentDelay = static_cast<double>(maxDelay);

    const float limit = sampleRate * d;
    const float count = m.samplesSinceReset;
    m.samplesSinceReset = count + 1.0f;

    // Whole-sample read of the wanted delay at the moment the sound now heard was recorded
    // (d is at least 2 ms, so truncation is the floor).
    const auto back = static_cast<int32_t>(d * history.sampleRate);
    historyBuffer[m.historyWriteIndex] = target;
    float v = historyBuffer[(m.historyWriteIndex - back) & history.mask];
    m.historyWriteIndex = (m.historyWriteIndex + 1) & history.mask;

    // Until the history reaches back d seconds past the reset, the wanted delay was 0.5 s.
    const bool historyValid = count > limit;
    if (!historyValid)
        v = initialDelay;
    v = v < 0.0f ? 0.0f : v;
    const float ratio = v / target;

    // Pull d toward the wanted delay (at most 2 ms per second) so that rounding cannot drift.
    const float diff = target - d;
    const float c = diff < -0.002f ? -0.002f : (diff > 0.002f ? 0.002f : diff);
    const float absDiff = std::fabs(diff);
    const float f = absDiff < 0.995f ? 1.0f - absDiff : 0.0049999952f;
    const float s = historyValid ? 1.0f + f * c : 1.0f;

    m.rate = s - ratio;
    return d;
}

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

    // Lets tests run the plain scalar tape loop, to compare it with the vectorised one.
    bool allowVectorisedTape = true;

private:
    // Drops the echoes in flight: tape back at 0.5 s, lines and Tone filters silent. Audio
    // thread only (or before processing starts).
    void resetChannels() noexcept;
    void applyPendingChanges() noexcept;
    void applyDelayType(int k) noexcept;
    void retuneTone(float note) noexcept;
    template <bool useTape>
    void processSamples(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                        int numSamples, float delaySeconds) noexcept;
    // The tape model with the left and right lanes side by side in SSE2 registers; the same
    // operations, lane by lane, as processSamples<true>.
    void processTapeVectorised(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                               int numSamples, float delaySeconds) noexcept;

    // Sequence number (high 32 bits) and k (low 32 bits) of the latest delay-type request.
    std::atomic<uint64_t> delayTypeRequest { 0 };
    uint32_t appliedDelayTypeSequence = 0;
    float appliedToneNote = 0.0f;
    float appliedPingPong = 0.0f;
    bool toneApplied = false;
    bool pingPongApplied = false;
};

} // namespace previous
