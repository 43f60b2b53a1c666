#pragma once

#include "shared/dsp/DspBlocks.h"

#include <cstdint>
#include <memory>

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
