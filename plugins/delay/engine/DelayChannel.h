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

    // Chains set up for 44100 Hz and the line for 16384 stages, with no bucket ring yet: the
    // engine's prepare follows and allocates it once.
    void initDefaults();
    // Allocates the bucket ring unless it has this capacity already; the only allocation the
    // line makes.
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

    // What one sample wrote into the ring, for the paired lines (DelayChannelPair), which keep
    // these records instead of bucket values: of the many ticks a sample can have at short
    // delays, only the last four of each sample are ever heard, so a bucket's value is worked
    // out from its record when it is read, with the same operations the write would have used.
    struct TickRecord
    {
        float a, b, c, x0; // the Hermite polynomial through the sample's four newest inputs
        float phaseBefore;
        float samplesPerTick;
        int64_t firstTick; // ticks since the reset
        int32_t count;
    };

    // A tick's value: the sample's polynomial at t, step for step alike for one tick, a pair of
    // lines and four ticks, so that every way of writing or reading a bucket gives the same bits.
    template <typename T>
    static T tickValue(T a, T b, T c, T x0, T t) noexcept
    {
        return ((a * t - b) * t + c) * t + x0;
    }

    // The values of a sample's ticks firstTick, firstTick + 1, ... into consecutive buckets:
    // the polynomial ((a t - b) t + c) t + x0 at t = (phaseBefore - j) x samplesPerTick for
    // tick j. Subtracting a whole number from a float phase below 2^24 is exact, so this
    // equals the running "phase -= 1" of a tick-by-tick loop.
    static void writeTicks(float* dst, int32_t count, int32_t firstTick, float phaseBefore, float samplesPerTick,
                           float a, float b, float c, float x0) noexcept
    {
        if (count < 4)
        {
            for (int32_t k = 0; k < count; ++k)
            {
                const float t = (phaseBefore - static_cast<float>(firstTick + k)) * samplesPerTick;
                dst[k] = tickValue(a, b, c, x0, t);
            }
            return;
        }
        // Four ticks at a time, the last four again where the count is no multiple of four:
        // they get the same values, so no tick is left to a slower one-by-one tail.
        using vornel::dsp::lanes::Quad;
        const Quad phase = Quad::all(phaseBefore), perTick = Quad::all(samplesPerTick);
        const Quad qa = Quad::all(a), qb = Quad::all(b), qc = Quad::all(c), qx0 = Quad::all(x0);
        const auto four = [&](float* at, Quad tick) {
            const Quad t = (phase - tick) * perTick;
            tickValue(qa, qb, qc, qx0, t).store(at);
        };
        // Tick numbers are whole numbers below 2^24, which the float sums hold exactly.
        const Quad first = Quad::all(static_cast<float>(firstTick)) + Quad::of(0.0f, 1.0f, 2.0f, 3.0f);
        float* const end = dst + count;
        Quad tick = first;
        for (; end - dst >= 4; dst += 4, tick = tick + 4.0f)
            four(dst, tick);
        if (dst < end)
            four(end - 4, first + static_cast<float>(count - 4));
    }

private:
    friend class DelayChannelPair;
    // prepare without the allocation.
    void setUp(float fs, int32_t newCapacity) noexcept;
    void setupChain(FilterChain& chain, float fs) noexcept;
    void runTicksOneByOne() noexcept;
    void runTicks(int32_t ticks, float phaseBeforeTicks) noexcept;

    // setDelay is called every sample; an unchanged delay skips the divisions.
    float tunedDelaySeconds = -1.0f;
    int32_t tunedStages = -1;

    // The ticks written by the paired lines since the reset are held by the records rather
    // than by the buckets.
    bool recordsHoldTicks = false;
    // Hands the ticks not yet read from the records to the buckets, or the other way round.
    void moveTicksToBuckets() noexcept;
    void moveTicksToRecords() noexcept;

    // The paired lines' records (a ring, oldest first) and their tick count since the reset.
    std::unique_ptr<TickRecord[]> records;
    int32_t ringSize = 0; // what buckets holds
    int32_t recordCapacity = 0;
    int32_t oldestRecord = 0;
    int32_t recordCount = 0;
    int64_t ticksSinceReset = 0;
};

// The engine's two lines run side by side for one block, left in lane 0 and right in lane 1:
// the constructor takes their state and store() gives it back. No bucket read of a sample sees
// the writes of the seven samples before it (from 2 kHz up eight samples never have more
// ticks than the line has stages), so the lines run in runs of up to four samples: the reads
// and reconstruction filters of the whole run, then, once the crossed feedback has given every
// input, its anti-alias filters and writes, together with the reads and reconstruction
// filters of the next run. The two filters then work on four samples each side by side, which
// the processor can overlap, instead of on one sample between the tick work of the next.
// The ring holds tick records (DelayChannel::TickRecord) when a sample has many ticks, so a
// sample costs the same at any clock; at a few ticks a sample the values are written to the
// buckets as DelayChannel's own path writes them, which costs less. Every lane gets exactly
// the operations of that path.
class DelayChannelPair
{
public:
    using Lanes = vornel::dsp::lanes::Lanes;

    static bool pairFits(const DelayChannel& line) noexcept
    {
        return line.sampleRate * DelayChannel::kShortestDelaySeconds >= 10.0f;
    }

    // Inline, as the pair must stay a local of the engine's loop for its state to be held in
    // registers.
    // expectedTicksPerSample, the most the block is likely to have, picks the records or the
    // buckets; the samples are the same either way.
    inline DelayChannelPair(DelayChannel& left, DelayChannel& right, float expectedTicksPerSample) noexcept;
    DelayChannelPair(const DelayChannelPair&) = delete;
    DelayChannelPair& operator=(const DelayChannelPair&) = delete;
    // Every sample read must have been written first.
    inline void store() noexcept;

    static constexpr int kRun = 4;

    // The outputs y of the next n samples (1 to kRun): for each, wanted() gives its delays (as
    // DelayChannel::setDelay on each line), then come its bucket reads, output interpolation
    // and reconstruction filter, the first half of processBbdSample. Their writes wait for
    // writeRun.
    template <typename Wanted>
    VORNEL_ALWAYS_INLINE inline void readRun(Wanted&& wanted, int n, Lanes* y) noexcept;
    // Zeroes the reconstruction states of the chosen lines after sample s of the run read last,
    // and works out the outputs y of the samples after it again.
    inline void clearReconstructionAfter(int s, bool clearLeft, bool clearRight, Lanes* y) noexcept;
    // The inputs x of the run read last: the anti-alias filter and the ticks' writes, with the
    // anti-alias states of a line zeroed after each sample for which its clear flag is set.
    VORNEL_ALWAYS_INLINE inline void writeRun(const Lanes* x, const bool* clearLeft, const bool* clearRight) noexcept;
    // writeRun, then readRun for the next n samples, as one.
    template <typename Wanted>
    VORNEL_ALWAYS_INLINE inline void writeRunAndReadNext(const Lanes* x, const bool* clearLeft, const bool* clearRight,
                                                         Wanted&& wanted, int n, Lanes* y) noexcept;

private:
    struct Tuning
    {
        Lanes g, gPlusK[4], normaliser[4];
    };

    struct Side
    {
        float* buckets;
        DelayChannel::TickRecord* records;
        int32_t recordCapacity;
        int32_t oldestRecord;
        int32_t recordCount;
        int64_t oldestEnd; // the tick after the oldest record's last (when there is one)
        int64_t ticks; // read since the reset
        int32_t stages;
        int32_t index; // the next tick's bucket
        bool firstPass;
        float tickPhase;
        float ticksPerSample;
        float samplesPerTick;
        float output[4]; // bucket reads, oldest first
    };

    // A sample read and not yet written.
    struct Writes
    {
        int tuning; // its place in the tunings
        Lanes phaseBefore; // the phase before the sample's ticks
        Lanes samplesPerTick;
        int64_t firstTick[2];
        int32_t firstBucket[2];
        int32_t ticks[2];
    };

    // Inlined in the sample loop, where its side's state stays in registers.
    VORNEL_ALWAYS_INLINE static inline int32_t readTicks(Side& side, float& phaseBefore, bool fromRecords) noexcept;
    // The value the tick `tick` (counted from the reset) wrote.
    static inline float writtenAt(Side& side, int64_t tick) noexcept;
    // The values record r holds for ticks first to first + 3, as writtenAt works them out.
    static inline vornel::dsp::lanes::Quad fourValues(const DelayChannel::TickRecord& r, int64_t first) noexcept;
    // The reads of ticks first to first + 3 when one record or two in a row hold them.
    static inline bool readFourFromRecords(Side& side, int64_t first) noexcept;
    static inline void record(Side& side, const DelayChannel::TickRecord& r) noexcept;
    // o0 the newest read.
    static void storeHistory(Side& side, float o0, float o1, float o2, float o3) noexcept
    {
        side.output[0] = o3;
        side.output[1] = o2;
        side.output[2] = o1;
        side.output[3] = o0;
    }
    static inline void writeBuckets(Side& side, int32_t firstBucket, int32_t ticks, float phaseBefore,
                                    float samplesPerTick, float a, float b, float c, float x0) noexcept;
    VORNEL_ALWAYS_INLINE inline void setDelay(Lanes seconds) noexcept;
    // A sample's bucket reads and output interpolation.
    VORNEL_ALWAYS_INLINE inline Lanes readSample(Writes& w) noexcept;
    VORNEL_ALWAYS_INLINE inline void writeSample(const Writes& w, Lanes filtered) noexcept;
    static inline Lanes chain(const Tuning& tuning, Lanes x, Lanes* s1, Lanes* s2) noexcept;
    // chain over the n samples of a run, one stage after the other; a full run's count is
    // known to the compiler, which can then hold the run in registers.
    template <int n>
    VORNEL_ALWAYS_INLINE inline void chainRun(Lanes* x, Lanes* s1, Lanes* s2) noexcept;
    VORNEL_ALWAYS_INLINE inline void chainRun(Lanes* x, Lanes* s1, Lanes* s2) noexcept;
    // The anti-alias filter over a full run x written (whose samples are a) and the
    // reconstruction filter over the full run y read next (b), stage by stage, side by side.
    VORNEL_ALWAYS_INLINE inline void chainTwoRuns(Lanes* x, const Writes* a, Lanes* y, const Writes* b) noexcept;
    // The reads of a run into the other half of pending; their outputs, not yet filtered, into
    // outputs and y.
    template <typename Wanted>
    VORNEL_ALWAYS_INLINE inline void readSamples(Wanted&& wanted, int n, Lanes* y) noexcept;
    static inline void clearLanes(Lanes* states, bool clearLeft, bool clearRight) noexcept;

    DelayChannel& left;
    DelayChannel& right;
    bool useRecords;
    Side sides[2];
    Lanes inverseSampleRate, piOverSampleRate, maxCutoffHz, stageCount;
    Lanes tunedSeconds, clockHz, cutoffHz;
    bool upToDate;
    // Those of the latest samples read, each taking the next place when the delay changes: a
    // run's samples are written before more than kRun changes come.
    Tuning tunings[8];
    int latestTuning = 0;
    // The run read last (current) and the one before it.
    Writes pending[2][kRun];
    int current = 0;
    int runLength = 0;
    // The run's interpolated outputs and its reconstruction states before it, for
    // clearReconstructionAfter.
    Lanes outputs[kRun];
    Lanes runStartS1[4], runStartS2[4];
    bool clearedLeft[kRun], clearedRight[kRun];
    Lanes antiAliasS1[4], antiAliasS2[4], reconstructionS1[4], reconstructionS2[4];
    Lanes input[4]; // anti-alias outputs, newest first
};

inline DelayChannelPair::DelayChannelPair(DelayChannel& leftLine, DelayChannel& rightLine,
                                          float expectedTicksPerSample) noexcept
    : left(leftLine), right(rightLine)
{
    // Writing four ticks' values costs about as much as reading a sample's four from a record:
    // the records pay from about 7 ticks a sample at a steady clock and 14 under Spin. The two
    // thresholds keep a clock near them from handing the ticks back and forth every block.
    useRecords = left.recordsHoldTicks ? expectedTicksPerSample > 7.0f : expectedTicksPerSample > 14.0f;
    DelayChannel* const lines[2] { &left, &right };
    for (int c = 0; c < 2; ++c)
    {
        DelayChannel& line = *lines[c];
        if (useRecords && !line.recordsHoldTicks)
            line.moveTicksToRecords();
        else if (!useRecords && line.recordsHoldTicks)
            line.moveTicksToBuckets();
        Side& side = sides[c];
        side.buckets = line.buckets.get();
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
            side.output[3 - i] = line.outputHistory[i];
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

inline void DelayChannelPair::store() noexcept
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
            line.outputHistory[i] = side.output[3 - i];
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

inline void DelayChannelPair::setDelay(Lanes seconds) noexcept
{
    using vornel::dsp::lanes::maxOf;
    using vornel::dsp::lanes::minOf;
    if (upToDate && vornel::dsp::lanes::sameLanes(seconds, tunedSeconds))
        return;
    upToDate = true;
    tunedSeconds = seconds;
    latestTuning = (latestTuning + 1) & 7;
    Tuning& tuning = tunings[latestTuning];
    const Lanes delay = maxOf(seconds, Lanes::all(DelayChannel::kShortestDelaySeconds)); // NaN too
    clockHz = stageCount / delay;
    const Lanes ticksPerSample = inverseSampleRate * clockHz;
    // std::min(wanted, max): the maximum only when it is below.
    cutoffHz = minOf(clockHz * Lanes::all(DelayChannel::kCutoffPerClockHz), maxCutoffHz);
    const Lanes g = maxOf(minOf(cutoffHz * piOverSampleRate, Lanes::all(vornel::dsp::kCutoffLimit)), Lanes::all(0.0f));
    const Lanes one = Lanes::all(1.0f);
    tuning.g = g;
    for (int i = 0; i < 4; ++i)
        tuning.gPlusK[i] = g + Lanes::all(2.0f * (1.0f - DelayChannel::kStageResonance[i]));
    // The four normalisers in two divisions.
    using vornel::dsp::lanes::divideTwoPairs;
    const Lanes samplesPerTick = one / ticksPerSample;
    divideTwoPairs(one, tuning.gPlusK[0] * g + one, one, tuning.gPlusK[1] * g + one, tuning.normaliser[0],
                   tuning.normaliser[1]);
    divideTwoPairs(one, tuning.gPlusK[2] * g + one, one, tuning.gPlusK[3] * g + one, tuning.normaliser[2],
                   tuning.normaliser[3]);
    sides[0].ticksPerSample = ticksPerSample.left();
    sides[1].ticksPerSample = ticksPerSample.right();
    sides[0].samplesPerTick = samplesPerTick.left();
    sides[1].samplesPerTick = samplesPerTick.right();
}

inline DelayChannelPair::Lanes DelayChannelPair::chain(const Tuning& t, Lanes x, Lanes* s1, Lanes* s2) noexcept
{
    const Lanes offset = Lanes::all(vornel::dsp::kDenormalOffset);
    for (int i = 0; i < 4; ++i)
    {
        const Lanes hp = (x - (t.gPlusK[i] * s1[i] + s2[i])) * t.normaliser[i];
        const Lanes bp = s1[i] + t.g * hp;
        const Lanes lp = s2[i] + t.g * bp;
        s1[i] = bp + t.g * hp + offset;
        s2[i] = lp + t.g * bp + offset;
        x = lp;
    }
    return x;
}

inline float DelayChannelPair::writtenAt(Side& side, int64_t tick) noexcept
{
    // Drop the records the reads have passed; the one left holds the tick.
    while (tick >= side.oldestEnd && side.recordCount > 1)
    {
        if (++side.oldestRecord == side.recordCapacity)
            side.oldestRecord = 0;
        --side.recordCount;
        const DelayChannel::TickRecord& next = side.records[side.oldestRecord];
        side.oldestEnd = next.firstTick + next.count;
    }
    // As the write of tick j of the sample would have: t at phase phaseBefore - j.
    const DelayChannel::TickRecord& r = side.records[side.oldestRecord];
    const auto j = static_cast<float>(static_cast<int32_t>(tick - r.firstTick) + 1);
    const float t = (r.phaseBefore - j) * r.samplesPerTick;
    return DelayChannel::tickValue(r.a, r.b, r.c, r.x0, t);
}

inline vornel::dsp::lanes::Quad DelayChannelPair::fourValues(const DelayChannel::TickRecord& r, int64_t first) noexcept
{
    using vornel::dsp::lanes::Quad;
    // Whole numbers below 2^24: the sums are exact.
    const Quad j = Quad::all(static_cast<float>(static_cast<int32_t>(first - r.firstTick) + 1))
                   + Quad::of(0.0f, 1.0f, 2.0f, 3.0f);
    const Quad t = (Quad::all(r.phaseBefore) - j) * Quad::all(r.samplesPerTick);
    return DelayChannel::tickValue(Quad::all(r.a), Quad::all(r.b), Quad::all(r.c), Quad::all(r.x0), t);
}

inline bool DelayChannelPair::readFourFromRecords(Side& side, int64_t first) noexcept
{
    // A sample's four reads come from one record, or from two in a row: their polynomials at
    // the four ticks side by side, with the operations of writtenAt, straight into the history.
    using vornel::dsp::lanes::Quad;
    writtenAt(side, first);
    const DelayChannel::TickRecord& r = side.records[side.oldestRecord];
    if (first + 3 < side.oldestEnd || side.recordCount == 1)
    {
        fourValues(r, first).store(side.output);
        return true;
    }
    const DelayChannel::TickRecord& next =
        side.records[side.oldestRecord + 1 == side.recordCapacity ? 0 : side.oldestRecord + 1];
    if (first + 3 >= next.firstTick + next.count && side.recordCount > 2)
        return false;
    const auto fromFirst = static_cast<float>(side.oldestEnd - first); // the lanes the first record holds
    select(lessThan(Quad::of(0.0f, 1.0f, 2.0f, 3.0f), Quad::all(fromFirst)), fourValues(r, first),
           fourValues(next, first))
        .store(side.output);
    return true;
}

inline int32_t DelayChannelPair::readTicks(Side& side, float& phaseBefore, bool fromRecords) noexcept
{
    const float phase = side.tickPhase + side.ticksPerSample;
    phaseBefore = phase;
    const float excess = phase - 1.0f; // exact for phases below 2^24
    if (!(excess > 0.0f))
    {
        side.tickPhase = phase;
        return 0;
    }
    // "while phase > 1: phase -= 1" runs ceil(excess) times.
    auto ticks = static_cast<int32_t>(excess);
    if (static_cast<float>(ticks) < excess)
        ++ticks;
    // Only the last four reads reach the output history. A tick reads what the tick `stages`
    // before it wrote; none was written in the first pass after a reset.
    const int32_t first = ticks > 4 ? ticks - 3 : 1;
    int64_t written = side.ticks + (first - 1) - side.stages;
    if (fromRecords)
    {
        if (ticks < 4 || written < 0 || !readFourFromRecords(side, written))
        {
            float o0 = side.output[3], o1 = side.output[2], o2 = side.output[1], o3 = side.output[0];
            for (int32_t tick = first; tick <= ticks; ++tick, ++written)
            {
                o3 = o2;
                o2 = o1;
                o1 = o0;
                o0 = written < 0 ? 0.0f : writtenAt(side, written);
            }
            storeHistory(side, o0, o1, o2, o3);
        }
    }
    else
    {
        float o0 = side.output[3], o1 = side.output[2], o2 = side.output[1], o3 = side.output[0];
        // The bucket a tick reads is the one it writes.
        int32_t bucket = side.index + (first - 1);
        bucket = bucket >= side.stages ? bucket - side.stages : bucket;
        if (written >= 0 && bucket + 4 <= side.stages)
        {
            // The history, then four buckets in a row (read whether or not they all tick): the
            // new history is the four ending at the last read. No branch on the count.
            const float* const from = side.buckets + bucket;
            const float row[8] { o3, o2, o1, o0, from[0], from[1], from[2], from[3] };
            const int32_t count = ticks - first + 1;
            o3 = row[count];
            o2 = row[count + 1];
            o1 = row[count + 2];
            o0 = row[count + 3];
        }
        else
        {
            for (int32_t tick = first; tick <= ticks; ++tick, ++written)
            {
                o3 = o2;
                o2 = o1;
                o1 = o0;
                o0 = written < 0 ? 0.0f : side.buckets[bucket];
                bucket = bucket + 1 == side.stages ? 0 : bucket + 1;
            }
        }
        storeHistory(side, o0, o1, o2, o3);
    }
    side.tickPhase = phase - static_cast<float>(ticks);
    side.ticks += ticks;
    side.index += ticks;
    if (side.index >= side.stages)
    {
        side.index -= side.stages;
        side.firstPass = false;
    }
    return ticks;
}

inline DelayChannelPair::Lanes DelayChannelPair::readSample(Writes& w) noexcept
{
    float phaseL, phaseR;
    w.firstTick[0] = sides[0].ticks;
    w.firstTick[1] = sides[1].ticks;
    w.firstBucket[0] = sides[0].index;
    w.firstBucket[1] = sides[1].index;
    w.ticks[0] = readTicks(sides[0], phaseL, useRecords);
    w.ticks[1] = readTicks(sides[1], phaseR, useRecords);
    w.phaseBefore = Lanes::of(phaseL, phaseR);
    w.samplesPerTick = Lanes::of(sides[0].samplesPerTick, sides[1].samplesPerTick);
    w.tuning = latestTuning;

    const Side& l = sides[0];
    const Side& r = sides[1];
    return vornel::dsp::lanes::hermite(Lanes::of(l.output[0], r.output[0]), Lanes::of(l.output[1], r.output[1]),
                                       Lanes::of(l.output[2], r.output[2]), Lanes::of(l.output[3], r.output[3]),
                                       Lanes::of(l.tickPhase, r.tickPhase));
}

inline void DelayChannelPair::chainRun(Lanes* x, Lanes* s1, Lanes* s2) noexcept
{
    switch (runLength)
    {
        case 1: chainRun<1>(x, s1, s2); break;
        case 2: chainRun<2>(x, s1, s2); break;
        case 3: chainRun<3>(x, s1, s2); break;
        default: chainRun<kRun>(x, s1, s2); break;
    }
}

template <int n>
inline void DelayChannelPair::chainRun(Lanes* x, Lanes* s1, Lanes* s2) noexcept
{
    const Lanes offset = Lanes::all(vornel::dsp::kDenormalOffset);
    for (int i = 0; i < 4; ++i)
    {
        Lanes a = s1[i], b = s2[i];
        for (int s = 0; s < n; ++s)
        {
            const Tuning& t = tunings[pending[current][s].tuning];
            const Lanes hp = (x[s] - (t.gPlusK[i] * a + b)) * t.normaliser[i];
            const Lanes bp = a + t.g * hp;
            const Lanes lp = b + t.g * bp;
            a = bp + t.g * hp + offset;
            b = lp + t.g * bp + offset;
            x[s] = lp;
        }
        s1[i] = a;
        s2[i] = b;
    }
}

inline void DelayChannelPair::chainTwoRuns(Lanes* x, const Writes* a, Lanes* y, const Writes* b) noexcept
{
    // The anti-alias pair in lanes 0 and 1 and the reconstruction pair in lanes 2 and 3: the two
    // chains in one four-lane chain, each lane with its own line's coefficients.
    using vornel::dsp::lanes::highPairOf;
    using vornel::dsp::lanes::pairOf;
    using vornel::dsp::lanes::Quad;
    using vornel::dsp::lanes::quadOf;
    const Quad offset = Quad::all(vornel::dsp::kDenormalOffset);
    Quad io[kRun], g[kRun];
    for (int s = 0; s < kRun; ++s)
    {
        io[s] = quadOf(x[s], y[s]);
        g[s] = quadOf(tunings[a[s].tuning].g, tunings[b[s].tuning].g);
    }
    for (int i = 0; i < 4; ++i)
    {
        Quad s1 = quadOf(antiAliasS1[i], reconstructionS1[i]), s2 = quadOf(antiAliasS2[i], reconstructionS2[i]);
        for (int s = 0; s < kRun; ++s)
        {
            const Tuning& ta = tunings[a[s].tuning];
            const Tuning& tb = tunings[b[s].tuning];
            const Quad hp = (io[s] - (quadOf(ta.gPlusK[i], tb.gPlusK[i]) * s1 + s2))
                            * quadOf(ta.normaliser[i], tb.normaliser[i]);
            const Quad bp = s1 + g[s] * hp;
            const Quad lp = s2 + g[s] * bp;
            s1 = bp + g[s] * hp + offset;
            s2 = lp + g[s] * bp + offset;
            io[s] = lp;
        }
        antiAliasS1[i] = pairOf(s1);
        antiAliasS2[i] = pairOf(s2);
        reconstructionS1[i] = highPairOf(s1);
        reconstructionS2[i] = highPairOf(s2);
    }
    for (int s = 0; s < kRun; ++s)
    {
        x[s] = pairOf(io[s]);
        y[s] = highPairOf(io[s]);
    }
}

template <typename Wanted>
inline void DelayChannelPair::readSamples(Wanted&& wanted, int n, Lanes* y) noexcept
{
    current ^= 1;
    runLength = n;
    for (int s = 0; s < n; ++s)
    {
        setDelay(wanted());
        outputs[s] = readSample(pending[current][s]);
        y[s] = outputs[s];
        clearedLeft[s] = clearedRight[s] = false;
    }
    for (int i = 0; i < 4; ++i)
    {
        runStartS1[i] = reconstructionS1[i];
        runStartS2[i] = reconstructionS2[i];
    }
}

template <typename Wanted>
inline void DelayChannelPair::readRun(Wanted&& wanted, int n, Lanes* y) noexcept
{
    readSamples(wanted, n, y);
    chainRun(y, reconstructionS1, reconstructionS2);
}

template <typename Wanted>
inline void DelayChannelPair::writeRunAndReadNext(const Lanes* x, const bool* clearLeft, const bool* clearRight,
                                                  Wanted&& wanted, int n, Lanes* y) noexcept
{
    bool anyClear = false;
    for (int s = 0; s < runLength; ++s)
        anyClear = anyClear || clearLeft[s] || clearRight[s];
    if (anyClear || runLength != kRun || n != kRun)
    {
        writeRun(x, clearLeft, clearRight);
        readRun(wanted, n, y);
        return;
    }
    const Writes* const written = pending[current];
    readSamples(wanted, n, y);
    Lanes filtered[kRun];
    for (int s = 0; s < kRun; ++s)
        filtered[s] = x[s];
    chainTwoRuns(filtered, written, y, pending[current]);
    for (int s = 0; s < kRun; ++s)
        writeSample(written[s], filtered[s]);
}

inline void DelayChannelPair::clearReconstructionAfter(int s, bool clearLeft, bool clearRight, Lanes* y) noexcept
{
    // Rare: the run again from its start, one sample after the other, with every clear so far.
    clearedLeft[s] = clearedLeft[s] || clearLeft;
    clearedRight[s] = clearedRight[s] || clearRight;
    for (int i = 0; i < 4; ++i)
    {
        reconstructionS1[i] = runStartS1[i];
        reconstructionS2[i] = runStartS2[i];
    }
    for (int k = 0; k < runLength; ++k)
    {
        y[k] = chain(tunings[pending[current][k].tuning], outputs[k], reconstructionS1, reconstructionS2);
        if (clearedLeft[k] || clearedRight[k])
        {
            clearLanes(reconstructionS1, clearedLeft[k], clearedRight[k]);
            clearLanes(reconstructionS2, clearedLeft[k], clearedRight[k]);
        }
    }
}

inline void DelayChannelPair::record(Side& side, const DelayChannel::TickRecord& r) noexcept
{
    int32_t at = side.oldestRecord + side.recordCount;
    if (at >= side.recordCapacity)
        at -= side.recordCapacity;
    side.records[at] = r;
    if (side.recordCount == 0)
        side.oldestEnd = r.firstTick + r.count;
    // The ring holds more records than a pass of the line can leave unread.
    if (side.recordCount < side.recordCapacity)
        ++side.recordCount;
    else if (++side.oldestRecord == side.recordCapacity)
        side.oldestRecord = 0;
}

inline void DelayChannelPair::writeSample(const Writes& w, Lanes filtered) noexcept
{
    input[3] = input[2];
    input[2] = input[1];
    input[1] = input[0];
    input[0] = filtered;
    if (w.ticks[0] == 0 && w.ticks[1] == 0)
        return;

    // The Hermite polynomial through the four newest inputs (hermiteInterpolate with xm1 = h0,
    // x0 = h1, x1 = h2, x2 = h3), the same for every tick of the sample.
    const Lanes half = Lanes::all(0.5f);
    const Lanes c = (input[2] - input[0]) * half;
    const Lanes v = input[1] - input[2];
    const Lanes vw = c + v;
    const Lanes a = (input[3] - input[1]) * half + (v + vw);
    const Lanes b = vw + a;
    const Lanes x0 = input[1];
    if (!useRecords)
    {
        const int32_t most = w.ticks[0] > w.ticks[1] ? w.ticks[0] : w.ticks[1];
        if (most >= 4)
        {
            // Many ticks: each line's four at a time.
            writeBuckets(sides[0], w.firstBucket[0], w.ticks[0], w.phaseBefore.left(), w.samplesPerTick.left(),
                         a.left(), b.left(), c.left(), x0.left());
            writeBuckets(sides[1], w.firstBucket[1], w.ticks[1], w.phaseBefore.right(), w.samplesPerTick.right(),
                         a.right(), b.right(), c.right(), x0.right());
            return;
        }
        // Tick j of both lines in one pair: t = (phaseBefore - j) x samplesPerTick, as
        // DelayChannel::writeTicks has it.
        int32_t bucketL = w.firstBucket[0], bucketR = w.firstBucket[1];
        float* const bucketsL = sides[0].buckets;
        float* const bucketsR = sides[1].buckets;
        const int32_t stagesL = sides[0].stages, stagesR = sides[1].stages;
        Lanes j = Lanes::all(1.0f);
        for (int32_t k = 1; k <= most; ++k, j = j + Lanes::all(1.0f))
        {
            const Lanes t = (w.phaseBefore - j) * w.samplesPerTick;
            const Lanes value = DelayChannel::tickValue(a, b, c, x0, t);
            if (k <= w.ticks[0])
            {
                bucketsL[bucketL] = value.left();
                bucketL = bucketL + 1 == stagesL ? 0 : bucketL + 1;
            }
            if (k <= w.ticks[1])
            {
                bucketsR[bucketR] = value.right();
                bucketR = bucketR + 1 == stagesR ? 0 : bucketR + 1;
            }
        }
        return;
    }
    if (w.ticks[0] > 0)
        record(sides[0], { a.left(), b.left(), c.left(), x0.left(), w.phaseBefore.left(), w.samplesPerTick.left(),
                           w.firstTick[0], w.ticks[0] });
    if (w.ticks[1] > 0)
        record(sides[1], { a.right(), b.right(), c.right(), x0.right(), w.phaseBefore.right(),
                           w.samplesPerTick.right(), w.firstTick[1], w.ticks[1] });
}

inline void DelayChannelPair::writeBuckets(Side& side, int32_t firstBucket, int32_t ticks, float phaseBefore,
                                           float samplesPerTick, float a, float b, float c, float x0) noexcept
{
    const int32_t ticksUntilWrap = side.stages - firstBucket;
    const int32_t beforeWrap = ticks < ticksUntilWrap ? ticks : ticksUntilWrap;
    DelayChannel::writeTicks(side.buckets + firstBucket, beforeWrap, 1, phaseBefore, samplesPerTick, a, b, c, x0);
    if (ticks > ticksUntilWrap)
        DelayChannel::writeTicks(side.buckets, ticks - ticksUntilWrap, ticksUntilWrap + 1, phaseBefore, samplesPerTick,
                                 a, b, c, x0);
}

inline void DelayChannelPair::writeRun(const Lanes* x, const bool* clearLeft, const bool* clearRight) noexcept
{
    bool anyClear = false;
    for (int s = 0; s < runLength; ++s)
        anyClear = anyClear || clearLeft[s] || clearRight[s];
    if (!anyClear)
    {
        Lanes filtered[kRun];
        for (int s = 0; s < runLength; ++s)
            filtered[s] = x[s];
        chainRun(filtered, antiAliasS1, antiAliasS2);
        for (int s = 0; s < runLength; ++s)
            writeSample(pending[current][s], filtered[s]);
        return;
    }
    for (int s = 0; s < runLength; ++s)
    {
        const Writes& w = pending[current][s];
        writeSample(w, chain(tunings[w.tuning], x[s], antiAliasS1, antiAliasS2));
        if (clearLeft[s] || clearRight[s])
        {
            clearLanes(antiAliasS1, clearLeft[s], clearRight[s]);
            clearLanes(antiAliasS2, clearLeft[s], clearRight[s]);
        }
    }
}

inline void DelayChannelPair::clearLanes(Lanes* states, bool clearLeft, bool clearRight) noexcept
{
    // Chosen lane by lane, not multiplied: the states may hold infinities.
    for (int i = 0; i < 4; ++i)
        states[i] = Lanes::of(clearLeft ? 0.0f : states[i].left(), clearRight ? 0.0f : states[i].right());
}
