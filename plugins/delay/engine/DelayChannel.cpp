#include "plugins/delay/engine/DelayChannel.h"

#include <algorithm>
#include <iterator>

namespace
{
using vornel::dsp::kCutoffLimit;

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

    float at(float f) const noexcept { return ((a * f - b) * f + c) * f + x0; }
};

// Writes the interpolated input of ticks firstTick, firstTick + 1, ... into consecutive
// buckets. The phase of tick j is phaseBeforeTicks - j: subtracting 1 from a float phase
// below 2^24 is exact, so this equals the running "phase -= 1" of a tick-by-tick loop.
void writeTicks(float* dst, int32_t count, int32_t firstTick, float phaseBeforeTicks, float samplesPerTick,
                const HermitePolynomial& p) noexcept
{
    // A loop the compiler vectorises: each element is the same scalar formula.
    for (int32_t k = 0; k < count; ++k)
    {
        const float t = (phaseBeforeTicks - static_cast<float>(firstTick + k)) * samplesPerTick;
        dst[k] = p.at(t);
    }
}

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
    prepare(44100.0f, 16384);
}

void DelayChannel::prepare(float fs, int32_t newCapacity)
{
    sampleRate = fs;
    inverseSampleRate = 1.0f / fs;
    capacity = newCapacity;
    stages = newCapacity;
    // Zeroed only so that no uninitialised memory is ever touched; firstPass keeps the
    // contents from being heard.
    buckets.reset(new float[static_cast<size_t>(newCapacity)]());
    // Every record covers at least one tick: a pass of the ring and the two samples read ahead
    // of their writes need no more than this.
    recordCapacity = newCapacity + newCapacity / 2 + 8;
    records.reset(new TickRecord[static_cast<size_t>(recordCapacity)]());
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
    {
        const float raw = fc * stage.piOverSampleRate;
        float g = raw < kCutoffLimit ? raw : kCutoffLimit; // NaN takes the limit
        g = g > 0.0f ? g : 0.0f;
        stage.cutoffHz = fc;
        stage.g = g;
        stage.k = 2.0f * (1.0f - stage.resonance);
        stage.gPlusK = g + stage.k;
        stage.normaliser = 1.0f / (stage.gPlusK * g + 1.0f);
    }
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
    writeTicks(ring + bucketIndex, beforeWrap, 1, phaseBeforeTicks, samplesPerTick, input);
    if (ticks > ticksUntilWrap)
        writeTicks(ring, ticks - ticksUntilWrap, ticksUntilWrap + 1, phaseBeforeTicks, samplesPerTick, input);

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

//==============================================================================
DelayChannelPair::DelayChannelPair(DelayChannel& leftLine, DelayChannel& rightLine) noexcept
    : left(leftLine), right(rightLine)
{
    DelayChannel* const lines[2] { &left, &right };
    for (int c = 0; c < 2; ++c)
    {
        DelayChannel& line = *lines[c];
        Side& side = sides[c];
        side.records = line.records.get();
        side.recordCapacity = line.recordCapacity;
        side.oldestRecord = line.oldestRecord;
        side.recordCount = line.recordCount;
        side.oldestEnd = 0;
        if (line.recordCount > 0)
        {
            const DelayChannel::TickRecord& oldest = line.records[static_cast<size_t>(line.oldestRecord)];
            side.oldestEnd = oldest.firstTick + oldest.count;
        }
        side.ticks = line.ticksSinceReset;
        side.stages = line.stages;
        side.index = line.bucketIndex;
        side.firstPass = line.firstPass;
        side.tickPhase = line.tickPhase;
        side.ticksPerSample = line.ticksPerSample;
        side.samplesPerTick = line.samplesPerTick;
        for (int i = 0; i < 4; ++i)
            side.output[i] = line.outputHistory[i];
    }
    const auto pair = [this](auto field) { return Lanes::of(field(left), field(right)); };
    inverseSampleRate = pair([](const DelayChannel& l) { return l.inverseSampleRate; });
    piOverSampleRate = pair([](const DelayChannel& l) { return l.antiAliasFilter.stages[0].piOverSampleRate; });
    // Both chains of a line share their limit (fs / 2), so one set of coefficients serves both.
    maxCutoffHz = pair([](const DelayChannel& l) { return l.antiAliasFilter.maxCutoffHz; });
    stageCount = pair([](const DelayChannel& l) { return static_cast<float>(l.stages); });
    tunedSeconds = pair([](const DelayChannel& l) { return l.tunedDelaySeconds; });
    clockHz = pair([](const DelayChannel& l) { return l.clockHz; });
    cutoffHz = pair([](const DelayChannel& l) { return l.antiAliasFilter.stages[0].cutoffHz; });
    upToDate = left.tunedStages == left.stages && right.tunedStages == right.stages;
    Tuning& tuning = tunings[latestTuning];
    tuning.g = pair([](const DelayChannel& l) { return l.antiAliasFilter.stages[0].g; });
    for (int i = 0; i < 4; ++i)
    {
        tuning.gPlusK[i] = Lanes::of(left.antiAliasFilter.stages[i].gPlusK, right.antiAliasFilter.stages[i].gPlusK);
        tuning.normaliser[i] =
            Lanes::of(left.antiAliasFilter.stages[i].normaliser, right.antiAliasFilter.stages[i].normaliser);
        antiAliasS1[i] = Lanes::of(left.antiAliasFilter.stages[i].s1, right.antiAliasFilter.stages[i].s1);
        antiAliasS2[i] = Lanes::of(left.antiAliasFilter.stages[i].s2, right.antiAliasFilter.stages[i].s2);
        reconstructionS1[i] = Lanes::of(left.reconstructionFilter.stages[i].s1, right.reconstructionFilter.stages[i].s1);
        reconstructionS2[i] = Lanes::of(left.reconstructionFilter.stages[i].s2, right.reconstructionFilter.stages[i].s2);
        input[i] = Lanes::of(left.inputHistory[i], right.inputHistory[i]);
    }
}

void DelayChannelPair::store() noexcept
{
    alignas(16) float lanes[2][4];
    DelayChannel* const lines[2] { &left, &right };
    for (int c = 0; c < 2; ++c)
    {
        DelayChannel& line = *lines[c];
        const Side& side = sides[c];
        line.oldestRecord = side.oldestRecord;
        line.recordCount = side.recordCount;
        line.ticksSinceReset = side.ticks;
        line.bucketIndex = side.index;
        line.firstPass = side.firstPass;
        line.tickPhase = side.tickPhase;
        line.ticksPerSample = side.ticksPerSample;
        line.samplesPerTick = side.samplesPerTick;
        for (int i = 0; i < 4; ++i)
            line.outputHistory[i] = side.output[i];
        line.tunedDelaySeconds = c == 0 ? tunedSeconds.left() : tunedSeconds.right();
        if (upToDate)
            line.tunedStages = line.stages;
        line.clockHz = c == 0 ? clockHz.left() : clockHz.right();
    }
    const auto split = [&lanes](Lanes x, int row) {
        lanes[0][row] = x.left();
        lanes[1][row] = x.right();
    };
    const Tuning& tuning = tunings[latestTuning];
    split(cutoffHz, 0);
    split(tuning.g, 1);
    for (int c = 0; c < 2; ++c)
        for (DelayChannel::FilterChain* chainOf : { &lines[c]->antiAliasFilter, &lines[c]->reconstructionFilter })
            for (auto& stage : chainOf->stages)
            {
                stage.cutoffHz = lanes[c][0];
                stage.g = lanes[c][1];
                stage.k = 2.0f * (1.0f - stage.resonance);
            }
    for (int i = 0; i < 4; ++i)
    {
        const auto put = [i](Lanes x, auto member, DelayChannel& l, DelayChannel& r) {
            l.antiAliasFilter.stages[i].*member = x.left();
            l.reconstructionFilter.stages[i].*member = x.left();
            r.antiAliasFilter.stages[i].*member = x.right();
            r.reconstructionFilter.stages[i].*member = x.right();
        };
        put(tuning.gPlusK[i], &vornel::dsp::StateVariableFilter::gPlusK, left, right);
        put(tuning.normaliser[i], &vornel::dsp::StateVariableFilter::normaliser, left, right);
        left.antiAliasFilter.stages[i].s1 = antiAliasS1[i].left();
        right.antiAliasFilter.stages[i].s1 = antiAliasS1[i].right();
        left.antiAliasFilter.stages[i].s2 = antiAliasS2[i].left();
        right.antiAliasFilter.stages[i].s2 = antiAliasS2[i].right();
        left.reconstructionFilter.stages[i].s1 = reconstructionS1[i].left();
        right.reconstructionFilter.stages[i].s1 = reconstructionS1[i].right();
        left.reconstructionFilter.stages[i].s2 = reconstructionS2[i].left();
        right.reconstructionFilter.stages[i].s2 = reconstructionS2[i].right();
        left.inputHistory[i] = input[i].left();
        right.inputHistory[i] = input[i].right();
    }
}
