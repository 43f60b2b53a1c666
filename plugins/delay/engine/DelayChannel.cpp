#include "plugins/delay/engine/DelayChannel.h"

#include <algorithm>
#include <iterator>

namespace
{

// The Hermite interpolator's polynomial for one set of taps. A clock tick interpolates the
// same four input samples many times per sample at short delays; the coefficients are
// worked out once, with exactly the operations of hermiteInterpolate, so the result is the same.
struct HermitePolynomial
{
    float a, b, c, x0;

    HermitePolynomial(float xm1, float x0In, float x1, float x2) noexcept
    {
        c = (x1 - xm1) * 0.5f;
        const float v = x0In - x1;
        const float w = c + v;
        a = (x2 - x0In) * 0.5f + (v + w);
        b = w + a;
        x0 = x0In;
    }

};

inline void pushOutput(float (&history)[4], float value) noexcept
{
    history[3] = history[2];
    history[2] = history[1];
    history[1] = history[0];
    history[0] = value;
}
} // namespace

void DelayChannel::setupChain(FilterChain& chain, float fs) noexcept
{
    chain.maxCutoffHz = fs * 0.5f;
    for (int i = 0; i < 4; ++i)
        chain.stages[i].prepare(fs, 1000.0f, kStageResonance[i]);
    retuneFilters(chain, 1000.0f);
}

void DelayChannel::initDefaults()
{
    setupChain(antiAliasFilter, 44100.0f);
    setupChain(reconstructionFilter, 44100.0f);
    setUp(44100.0f, 16384);
}

void DelayChannel::prepare(float fs, int32_t newCapacity)
{
    // A ring of the size it has already is kept: firstPass keeps its contents from being heard.
    if (buckets == nullptr || ringSize != newCapacity)
    {
        // Zeroed only so that no uninitialised memory is ever touched.
        buckets.reset(new float[static_cast<size_t>(newCapacity)]());
        // Every record covers at least one tick: a pass of the ring and the samples read ahead
        // of their writes need no more than this.
        recordCapacity = newCapacity + newCapacity / 2 + 8;
        records.reset(new TickRecord[static_cast<size_t>(recordCapacity)]());
        ringSize = newCapacity;
    }
    setUp(fs, newCapacity);
}

void DelayChannel::setUp(float fs, int32_t newCapacity) noexcept
{
    sampleRate = fs;
    inverseSampleRate = 1.0f / fs;
    capacity = newCapacity;
    stages = newCapacity;
    recordsHoldTicks = false;
    oldestRecord = recordCount = 0;
    ticksSinceReset = 0;
    bucketIndex = 0;
    std::fill(std::begin(inputHistory), std::end(inputHistory), 0.0f);
    std::fill(std::begin(outputHistory), std::end(outputHistory), 0.0f);
    tickPhase = 0.0f;
    firstPass = true;
    clockHz = 2.0f * static_cast<float>(stages);
    ticksPerSample = inverseSampleRate * clockHz;
    samplesPerTick = 1.0f / ticksPerSample;
    setupChain(antiAliasFilter, fs);
    setupChain(reconstructionFilter, fs);
    tunedStages = -1;
}

void DelayChannel::reset() noexcept
{
    recordsHoldTicks = false;
    oldestRecord = recordCount = 0;
    ticksSinceReset = 0;
    bucketIndex = 0;
    std::fill(std::begin(inputHistory), std::end(inputHistory), 0.0f);
    std::fill(std::begin(outputHistory), std::end(outputHistory), 0.0f);
    tickPhase = 0.0f;
    firstPass = true;
    for (FilterChain* chain : { &antiAliasFilter, &reconstructionFilter })
        for (auto& stage : chain->stages)
            stage.s1 = stage.s2 = 0.0f;
}

void DelayChannel::setStages(int32_t n) noexcept
{
    stages = std::min(n, capacity);
    tunedStages = -1;
}

void DelayChannel::retuneFilters(FilterChain& chain, float cutoffHz) noexcept
{
    const float fc = std::min(cutoffHz, chain.maxCutoffHz);
    for (auto& stage : chain.stages)
        stage.setCutoff(fc);
}

void DelayChannel::setDelay(float seconds) noexcept
{
    if (seconds == tunedDelaySeconds && stages == tunedStages)
        return;
    tunedDelaySeconds = seconds;
    tunedStages = stages;

    const float delay = seconds > kShortestDelaySeconds ? seconds : kShortestDelaySeconds; // NaN too
    clockHz = static_cast<float>(stages) / delay;
    ticksPerSample = inverseSampleRate * clockHz;
    samplesPerTick = 1.0f / ticksPerSample;

    // Both chains share fs, resonances and cutoff, so one set of coefficients serves both.
    retuneFilters(antiAliasFilter, clockHz * kCutoffPerClockHz);
    if (reconstructionFilter.maxCutoffHz == antiAliasFilter.maxCutoffHz)
    {
        for (int i = 0; i < 4; ++i)
        {
            auto& to = reconstructionFilter.stages[i];
            const auto& from = antiAliasFilter.stages[i];
            to.cutoffHz = from.cutoffHz;
            to.g = from.g;
            to.k = from.k;
            to.gPlusK = from.gPlusK;
            to.normaliser = from.normaliser;
        }
    }
    else
    {
        retuneFilters(reconstructionFilter, clockHz * kCutoffPerClockHz);
    }
}

void DelayChannel::runTicksOneByOne() noexcept
{
    // tickPhase already holds the phase after this sample's advance.
    while (tickPhase > 1.0f)
    {
        tickPhase -= 1.0f;
        pushOutput(outputHistory, firstPass ? 0.0f : buckets[static_cast<size_t>(bucketIndex)]);
        const float t = tickPhase * samplesPerTick;
        buckets[static_cast<size_t>(bucketIndex)] = vornel::dsp::hermiteInterpolate(
            inputHistory[0], inputHistory[1], inputHistory[2], inputHistory[3], t);
        if (++bucketIndex >= stages)
        {
            bucketIndex = 0;
            firstPass = false;
        }
    }
}

void DelayChannel::runTicks(int32_t ticks, float phaseBeforeTicks) noexcept
{
    // With no more ticks than buckets, no bucket is read after being written within this
    // sample, and only the last four reads reach the output history: read those, then
    // write all the ticks in one pass.
    float* ring = buckets.get();
    const int32_t ticksUntilWrap = stages - bucketIndex;

    for (int32_t tick = ticks > 4 ? ticks - 3 : 1; tick <= ticks; ++tick)
    {
        int32_t index = bucketIndex + tick - 1;
        if (index >= stages)
            index -= stages;
        const bool unwritten = firstPass && tick <= ticksUntilWrap;
        pushOutput(outputHistory, unwritten ? 0.0f : ring[index]);
    }

    const HermitePolynomial input(inputHistory[0], inputHistory[1], inputHistory[2], inputHistory[3]);
    const int32_t beforeWrap = std::min(ticks, ticksUntilWrap);
    writeTicks(ring + bucketIndex, beforeWrap, 1, phaseBeforeTicks, samplesPerTick, input.a, input.b, input.c, input.x0);
    if (ticks > ticksUntilWrap)
        writeTicks(ring, ticks - ticksUntilWrap, ticksUntilWrap + 1, phaseBeforeTicks, samplesPerTick, input.a, input.b,
                   input.c, input.x0);

    bucketIndex += ticks;
    if (bucketIndex >= stages)
    {
        bucketIndex -= stages;
        firstPass = false;
    }
}

float DelayChannel::processBbdSample(float x) noexcept
{
    const float filtered = antiAliasFilter.process(x);
    inputHistory[3] = inputHistory[2];
    inputHistory[2] = inputHistory[1];
    inputHistory[1] = inputHistory[0];
    inputHistory[0] = filtered;

    const float phase = tickPhase + ticksPerSample;
    const float excess = phase - 1.0f; // exact for phases below 2^24
    if (excess > 0.0f && excess <= static_cast<float>(stages))
    {
        // The tick loop "while phase > 1: phase -= 1" runs ceil(excess) times.
        auto ticks = static_cast<int32_t>(excess);
        if (static_cast<float>(ticks) < excess)
            ++ticks;
        runTicks(ticks, phase);
        tickPhase = phase - static_cast<float>(ticks);
    }
    else
    {
        tickPhase = phase;
        runTicksOneByOne();
    }

    const float z = vornel::dsp::hermiteInterpolate(outputHistory[3], outputHistory[2], outputHistory[1],
                                                    outputHistory[0], tickPhase);
    return reconstructionFilter.process(z);
}

void DelayChannel::moveTicksToBuckets() noexcept
{
    // Only the last pass of ticks can still be read; every record of it goes to its buckets.
    const int64_t firstUnread = std::max<int64_t>(0, ticksSinceReset - stages);
    for (int32_t n = 0, at = oldestRecord; n < recordCount; ++n, at = at + 1 == recordCapacity ? 0 : at + 1)
    {
        const TickRecord& r = records[static_cast<size_t>(at)];
        for (int64_t tick = std::max(firstUnread, r.firstTick); tick < r.firstTick + r.count; ++tick)
        {
            const auto j = static_cast<float>(static_cast<int32_t>(tick - r.firstTick) + 1);
            const float t = (r.phaseBefore - j) * r.samplesPerTick;
            buckets[static_cast<size_t>(tick % stages)] = ((r.a * t - r.b) * t + r.c) * t + r.x0;
        }
    }
    oldestRecord = recordCount = 0;
    recordsHoldTicks = false;
}

void DelayChannel::moveTicksToRecords() noexcept
{
    // Each tick of the last pass, the only ones that can still be read, becomes a record whose
    // polynomial is its value: ((0 t - 0) t + 0) t + x0 = x0 at t = 0.
    oldestRecord = recordCount = 0;
    for (int64_t tick = std::max<int64_t>(0, ticksSinceReset - stages); tick < ticksSinceReset; ++tick)
        records[static_cast<size_t>(recordCount++)] = { 0.0f, 0.0f, 0.0f, buckets[static_cast<size_t>(tick % stages)],
                                                        1.0f, 0.0f, tick, 1 };
    recordsHoldTicks = true;
}
