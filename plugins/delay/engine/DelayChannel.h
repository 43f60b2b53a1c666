#pragma once

#include "shared/dsp/DspBlocks.h"
#include "shared/dsp/StereoLanes.h"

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
    friend class DelayChannelPair;
    void setupChain(FilterChain& chain, float fs) noexcept;
    void runTicksOneByOne() noexcept;
    void runTicks(int32_t ticks, float phaseBeforeTicks) noexcept;

    // setDelay is called every sample; an unchanged delay skips the divisions.
    float tunedDelaySeconds = -1.0f;
    int32_t tunedStages = -1;
};

// The engine's two lines run side by side for one block, left in lane 0 and right in lane 1:
// the constructor takes their state and store() gives it back. A sample has at most as many
// ticks as the line has stages once the rate is 200 Hz or more (pairFits), so no bucket read
// sees that sample's writes: both outputs come first, and the crossed feedback can use them
// before the inputs go in. Every lane gets exactly the operations of DelayChannel's own path.
class DelayChannelPair
{
public:
    using Lanes = vornel::dsp::lanes::Lanes;

    static bool pairFits(const DelayChannel& line) noexcept
    {
        return line.sampleRate * DelayChannel::kShortestDelaySeconds >= 1.0f;
    }

    DelayChannelPair(DelayChannel& left, DelayChannel& right) noexcept;
    DelayChannelPair(const DelayChannelPair&) = delete;
    DelayChannelPair& operator=(const DelayChannelPair&) = delete;
    void store() noexcept;

    // As DelayChannel::setDelay on each line.
    inline void setDelay(Lanes seconds) noexcept;
    // The bucket reads of this sample's ticks, the output interpolation and the reconstruction
    // filter: the first half of processBbdSample.
    inline Lanes readOutput() noexcept;
    // The anti-alias filter and the ticks' writes: the second half.
    inline void writeInput(Lanes x) noexcept;
    // Zeroes both filter chains' states of the chosen lines.
    inline void clearChainStates(bool left, bool right) noexcept;

private:
    struct Side
    {
        float* ring;
        int32_t stages;
        int32_t index;
        bool firstPass;
        int32_t ticks;       // this sample's
        float phaseBefore;   // this sample's phase before its ticks
        float tickPhase;
        float ticksPerSample;
        float samplesPerTick;
        float output[4];     // bucket reads, newest first
    };

    inline void readTicks(Side& side) noexcept;
    static inline void writeTicks(Side& side, float a, float b, float c, float x0, float firstValue) noexcept;
    inline Lanes chain(Lanes x, Lanes* s1, Lanes* s2) noexcept;

    DelayChannel& left;
    DelayChannel& right;
    Side sides[2];
    Lanes inverseSampleRate, piOverSampleRate, maxCutoffHz, stageCount;
    Lanes tunedSeconds, clockHz, cutoffHz;
    bool tuned;
    Lanes g, gPlusK[4], normaliser[4];
    Lanes antiAliasS1[4], antiAliasS2[4], reconstructionS1[4], reconstructionS2[4];
    Lanes input[4]; // anti-alias outputs, newest first
};

inline void DelayChannelPair::setDelay(Lanes seconds) noexcept
{
    using vornel::dsp::lanes::maxOf;
    using vornel::dsp::lanes::minOf;
    if (tuned && vornel::dsp::lanes::sameLanes(seconds, tunedSeconds))
        return;
    tuned = true;
    tunedSeconds = seconds;
    const Lanes delay = maxOf(seconds, Lanes::all(DelayChannel::kShortestDelaySeconds)); // NaN too
    clockHz = stageCount / delay;
    const Lanes ticksPerSample = inverseSampleRate * clockHz;
    const Lanes samplesPerTick = Lanes::all(1.0f) / ticksPerSample;
    sides[0].ticksPerSample = ticksPerSample.left();
    sides[1].ticksPerSample = ticksPerSample.right();
    sides[0].samplesPerTick = samplesPerTick.left();
    sides[1].samplesPerTick = samplesPerTick.right();
    const Lanes wanted = clockHz * Lanes::all(DelayChannel::kCutoffPerClockHz);
    // std::min(wanted, max): the maximum only when it is below.
    cutoffHz = minOf(wanted, maxCutoffHz);
    g = maxOf(minOf(cutoffHz * piOverSampleRate, Lanes::all(vornel::dsp::kCutoffLimit)), Lanes::all(0.0f));
    const Lanes one = Lanes::all(1.0f);
    for (int i = 0; i < 4; ++i)
    {
        gPlusK[i] = g + Lanes::all(2.0f * (1.0f - DelayChannel::kStageResonance[i]));
        normaliser[i] = one / (gPlusK[i] * g + one);
    }
}

inline DelayChannelPair::Lanes DelayChannelPair::chain(Lanes x, Lanes* s1, Lanes* s2) noexcept
{
    const Lanes offset = Lanes::all(vornel::dsp::kDenormalOffset);
    for (int i = 0; i < 4; ++i)
    {
        const Lanes hp = (x - (gPlusK[i] * s1[i] + s2[i])) * normaliser[i];
        const Lanes bp = s1[i] + g * hp;
        const Lanes lp = s2[i] + g * bp;
        s1[i] = bp + g * hp + offset;
        s2[i] = lp + g * bp + offset;
        x = lp;
    }
    return x;
}

inline void DelayChannelPair::readTicks(Side& side) noexcept
{
    const float phase = side.tickPhase + side.ticksPerSample;
    side.phaseBefore = phase;
    const float excess = phase - 1.0f; // exact for phases below 2^24
    int32_t ticks = 0;
    if (excess > 0.0f)
    {
        // "while phase > 1: phase -= 1" runs ceil(excess) times.
        ticks = static_cast<int32_t>(excess);
        if (static_cast<float>(ticks) < excess)
            ++ticks;
        // Only the last four reads reach the output history.
        const int32_t untilWrap = side.stages - side.index;
        for (int32_t tick = ticks > 4 ? ticks - 3 : 1; tick <= ticks; ++tick)
        {
            int32_t at = side.index + tick - 1;
            if (at >= side.stages)
                at -= side.stages;
            const bool unwritten = side.firstPass && tick <= untilWrap;
            side.output[3] = side.output[2];
            side.output[2] = side.output[1];
            side.output[1] = side.output[0];
            side.output[0] = unwritten ? 0.0f : side.ring[at];
        }
        side.tickPhase = phase - static_cast<float>(ticks);
    }
    else
    {
        side.tickPhase = phase;
    }
    side.ticks = ticks;
}

inline DelayChannelPair::Lanes DelayChannelPair::readOutput() noexcept
{
    readTicks(sides[0]);
    readTicks(sides[1]);
    const Side& l = sides[0];
    const Side& r = sides[1];
    const Lanes z = vornel::dsp::lanes::hermite(Lanes::of(l.output[3], r.output[3]), Lanes::of(l.output[2], r.output[2]),
                                               Lanes::of(l.output[1], r.output[1]), Lanes::of(l.output[0], r.output[0]),
                                               Lanes::of(l.tickPhase, r.tickPhase));
    return chain(z, reconstructionS1, reconstructionS2);
}

inline void DelayChannelPair::writeTicks(Side& side, float a, float b, float c, float x0, float firstValue) noexcept
{
    using vornel::dsp::lanes::Quad;
    const int32_t ticks = side.ticks;
    if (ticks == 0)
        return;
    float* const ring = side.ring;
    int32_t at = side.index;
    if (ticks == 1)
    {
        ring[at] = firstValue;
    }
    else
    {
        // Tick j falls at phase phaseBefore - j: subtracting whole numbers from a phase below
        // 2^24 is exact, so this is the running "phase -= 1" of a tick-by-tick loop.
        const Quad phase = Quad::all(side.phaseBefore), spt = Quad::all(side.samplesPerTick);
        const Quad qa = Quad::all(a), qb = Quad::all(b), qc = Quad::all(c), qx0 = Quad::all(x0);
        const Quad four = Quad::all(4.0f);
        Quad tick = Quad::of(1.0f, 2.0f, 3.0f, 4.0f);
        int32_t done = 0;
        while (done < ticks)
        {
            const Quad t = (phase - tick) * spt;
            const Quad y = ((qa * t - qb) * t + qc) * t + qx0;
            tick = tick + four;
            const int32_t count = ticks - done < 4 ? ticks - done : 4;
            if (count == 4 && at + 4 <= side.stages)
            {
                y.storeUnaligned(ring + at);
                at += 4;
                if (at == side.stages)
                    at = 0;
            }
            else
            {
                float values[4];
                y.storeUnaligned(values);
                for (int32_t k = 0; k < count; ++k)
                {
                    ring[at] = values[k];
                    if (++at == side.stages)
                        at = 0;
                }
            }
            done += count;
        }
    }
    side.index += ticks;
    if (side.index >= side.stages)
    {
        side.index -= side.stages;
        side.firstPass = false;
    }
}

inline void DelayChannelPair::writeInput(Lanes x) noexcept
{
    input[3] = input[2];
    input[2] = input[1];
    input[1] = input[0];
    input[0] = chain(x, antiAliasS1, antiAliasS2);

    // The Hermite polynomial through the four newest inputs (hermiteInterpolate with xm1 = h0,
    // x0 = h1, x1 = h2, x2 = h3), the same for every tick of the sample.
    const Lanes half = Lanes::all(0.5f);
    const Lanes c = (input[2] - input[0]) * half;
    const Lanes v = input[1] - input[2];
    const Lanes w = c + v;
    const Lanes a = (input[3] - input[1]) * half + (v + w);
    const Lanes b = w + a;
    const Lanes x0 = input[1];
    const Lanes t = (Lanes::of(sides[0].phaseBefore, sides[1].phaseBefore) - Lanes::all(1.0f))
                    * Lanes::of(sides[0].samplesPerTick, sides[1].samplesPerTick);
    const Lanes first = ((a * t - b) * t + c) * t + x0;
    writeTicks(sides[0], a.left(), b.left(), c.left(), x0.left(), first.left());
    writeTicks(sides[1], a.right(), b.right(), c.right(), x0.right(), first.right());
}

inline void DelayChannelPair::clearChainStates(bool clearLeft, bool clearRight) noexcept
{
    // Chosen lane by lane, not multiplied: the states may hold infinities.
    const auto cleared = [clearLeft, clearRight](Lanes x) {
        return Lanes::of(clearLeft ? 0.0f : x.left(), clearRight ? 0.0f : x.right());
    };
    for (int i = 0; i < 4; ++i)
    {
        antiAliasS1[i] = cleared(antiAliasS1[i]);
        antiAliasS2[i] = cleared(antiAliasS2[i]);
        reconstructionS1[i] = cleared(reconstructionS1[i]);
        reconstructionS2[i] = cleared(reconstructionS2[i]);
    }
}
