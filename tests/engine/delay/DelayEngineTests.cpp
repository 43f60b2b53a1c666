/*
 * Drives a stereo delay engine through its setters and process, then checks both the samples and
 * the engine's internal state. Ping-pong gains mix the input into two delays, a gliding tape or a
 * clocked bucket line delays it, and the echoes feed back crossed to the other side. Changes of
 * delay type, tone and ping-pong wait for the next process call, which applies them before its
 * first sample, so tests run a block before they read the result. Several tests give two engines
 * the same input and ask for equal samples, to hold the faster loops against the plain ones.
 */
#include "plugins/delay/engine/DelayEngine.h"
#include "tests/engine/delay/previous/PreviousDelayEngine.h"
#include "tests/support/EngineTestRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <thread>
#include <vector>

namespace
{
using engine_rig::allFinite;
using engine_rig::energy;
using engine_rig::firstAbove;
using engine_rig::kInf;
using engine_rig::kNaN;
using engine_rig::noise;

// The defaults give a fully wet tape without feedback or Spin. The 500 ms match the 0.5 s at which
// a tape starts after a reset, so a default engine does not glide.
struct Settings
{
    int delayType = 0;
    float timeMs = 500.0f;
    bool sync = false;
    float syncTime = 10.0f;
    float feedback = 0.0f;
    float tone = 64.0f;
    float spin = 0.0f;
    float mix = 100.0f;
    float pingPong = 0.0f;
};

// An engine prepared as prepareToPlay leaves it, with stereo buffers run in blocks.
struct Rig
{
    DelayEngine engine;
    float fs;
    std::vector<float> left, right;

    // The engine is prepared before the settings go in, and a changed delay type, tone or
    // ping-pong takes effect only in the first block run afterwards.
    explicit Rig(float sampleRate, const Settings& s = {}) : fs(sampleRate)
    {
        engine.prepare(sampleRate);
        apply(s);
    }

    void apply(const Settings& s)
    {
        engine.setTime(s.timeMs);
        engine.setSyncTime(s.syncTime);
        engine.setFeedback(s.feedback);
        engine.setTone(s.tone);
        engine.setSpin(s.spin);
        engine.setMix(s.mix);
        engine.setSync(s.sync ? 1.0f : 0.0f);
        // The sense is inverted: 1 means the engine is processing, 0 means it is bypassed.
        engine.setBypass(1.0f);
        engine.setDelayType(s.delayType);
        engine.setPingPong(s.pingPong);
    }

    int samples(float seconds) const { return static_cast<int>(seconds * fs); }

    // Processes the given input (replaced by the output) in blocks of blockSize.
    void run(std::vector<float>& l, std::vector<float>& r, int blockSize = 512) { engine_rig::run(engine, l, r, blockSize); }

    void runSilence(float seconds) { engine_rig::runSilence(engine, samples(seconds), 512); }

    // An impulse on one side after the smoothers have settled; returns the output.
    void impulse(bool onLeft, float seconds, float height = 1.0f)
    {
        // The silence is run apart from the returned buffers, so index 0 of the output is the
        // moment of the impulse and echo positions can be read as delays.
        runSilence(0.05f);
        left.assign(static_cast<size_t>(samples(seconds)), 0.0f);
        right.assign(left.size(), 0.0f);
        (onLeft ? left : right)[0] = height;
        run(left, right);
    }
};
} // namespace

//==============================================================================
TEST(DelayEngineSync, EchoLandsOnTheExactSampleOfTheDivision)
{
    // Divisions that last exactly 0.5 s: the tape starts there after a reset and never glides.
    struct Row { float fs; float bpm; float syncTime; int delayType; };
    // Each row works out to half a second: a quarter at 120 bpm is 60 / 120, an eighth at 60 bpm
    // is half of 1 s, a half note at 240 bpm is 2 x 0.25 s, and a dotted eighth at 90 bpm is 0.75
    // x 0.667 s.
    const Row rows[] {
        { 44100.0f, 120.0f, 10.0f, 0 }, // "1/4"
        { 48000.0f, 60.0f, 7.0f, 0 },   // "1/8"
        { 96000.0f, 240.0f, 15.0f, 0 }, // "1/2"
        { 44100.0f, 90.0f, 9.0f, 0 },   // "1/8 ."
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(::testing::Message() << row.fs << " Hz, " << row.bpm << " bpm, SyncTIME " << row.syncTime);
        Settings s;
        s.sync = true;
        s.syncTime = row.syncTime;
        s.timeMs = 1234.0f; // ignored while sync is on
        s.pingPong = -1.0f; // the mono sum into the left delay
        Rig rig(row.fs, s);
        rig.engine.setHostTempo(row.bpm);
        rig.impulse(true, 0.6f);
        EXPECT_EQ(firstAbove(rig.left, 1e-3f, 1), static_cast<int>(row.fs * 0.5f));
        // Exact equality is meant: a tape that is already where it should be must not drift by
        // even a rounding step.
        EXPECT_EQ(rig.engine.tape[0].currentDelay, 0.5);
    }
}

TEST(DelayEngineSync, TempoFromTheHostWithFallbacks)
{
    struct Row { std::vector<double> reported; float syncTime; double heardAfterGlide; };
    // Tempos are reported in the order listed, so the second and third rows show a value that
    // cannot be used arriving after a good one: 60 bpm stays and makes a quarter 1 s, 100 bpm
    // stays and makes it 0.6 s.
    const Row rows[] {
        { {}, 10.0f, 0.5 },                  // nothing reported: 120 bpm
        { { 60.0, 0.0 }, 10.0f, 1.0 },      // 0 keeps the last tempo
        { { 100.0, std::nan("") }, 10.0f, 0.6 },
        { { 0.5 }, 33.0f, 5.0 },            // below 1 bpm counts as 1: "2/1" asks 480 s, the tape holds 5 s
    };
    for (const auto& row : rows)
    {
        Settings s;
        s.sync = true;
        s.syncTime = row.syncTime;
        Rig rig(44100.0f, s);
        for (double bpm : row.reported)
            rig.engine.setHostTempo(bpm);
        // The glide needs time to land. From 0.5 s to 5 s the heard delay climbs at 1 - 0.5 / 5 =
        // 0.9 s per second, which takes 5 s; from 0.5 s to 1 s it climbs at 0.5 and takes 1 s.
        rig.runSilence(row.heardAfterGlide > 1.0 ? 12.0f : 4.0f);
        EXPECT_NEAR(rig.engine.tape[0].currentDelay, row.heardAfterGlide, 1e-4) << row.heardAfterGlide;
        EXPECT_GE(rig.engine.tempoBpm, 1.0f);
    }
}

//==============================================================================
TEST(DelayEngineTape, HeardDelayGlidesAtTapeSpeedAfterAReset)
{
    // After a reset the model acts as if 0.5 s had always been wanted: d moves at 1 - 0.5 / wanted.
    struct Row { float timeMs; float atSeconds; double heard; double tolerance; };
    // For 2000 ms the speed is 1 - 0.5 / 2 = 0.75, so after 0.5 s the delay is 0.5 + 0.375 = 0.875
    // and the target is reached after 2 s. For 250 ms it is 1 - 0.5 / 0.25 = -1, so 0.1 s takes
    // 0.5 down to 0.4. The first row has no tolerance because nothing should move.
    const Row rows[] {
        { 500.0f, 1.0f, 0.5, 0.0 },
        { 2000.0f, 0.5f, 0.875, 1e-3 }, { 2000.0f, 1.0f, 1.25, 1e-3 }, { 2000.0f, 1.5f, 1.625, 1e-3 },
        { 2000.0f, 2.5f, 2.0, 2e-3 },   { 2000.0f, 4.0f, 2.0, 1e-4 },
        { 1000.0f, 0.5f, 0.75, 1e-3 },  { 1000.0f, 3.0f, 1.0, 1e-4 },
        { 250.0f, 0.1f, 0.4, 1e-3 },    // shorter: falls at 1 s per second...
        { 250.0f, 2.0f, 0.25, 1e-4 },   // ...and lands
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(::testing::Message() << row.timeMs << " ms after " << row.atSeconds << " s");
        Settings s;
        s.timeMs = row.timeMs;
        Rig rig(44100.0f, s);
        rig.runSilence(row.atSeconds);
        EXPECT_NEAR(rig.engine.tape[0].currentDelay, row.heard, row.tolerance);
        EXPECT_NEAR(rig.engine.tape[1].currentDelay, row.heard, row.tolerance);
    }
}

TEST(DelayEngineTape, WantedDelayIsHeldBetweenTwoMillisecondsAndFiveSeconds)
{
    struct Row { float timeMs; float runSeconds; double heard; };
    const Row rows[] { { 1.0f, 6.0f, 0.002 }, { -50.0f, 6.0f, 0.002 }, { 9000.0f, 8.0f, 5.0 }, { 1e30f, 8.0f, 5.0 } };
    for (const auto& row : rows)
    {
        Rig rig(44100.0f);
        // Writing the atomic directly goes round setTime, so the limits seen here are those
        // applied while a block is processed. The longest glide, from 0.5 s to 5 s, takes about 5
        // s of the 8 s run.
        rig.engine.timeMs.store(row.timeMs); // outside the parameter's range on purpose
        rig.runSilence(row.runSeconds);
        for (const auto& tape : rig.engine.tape)
            EXPECT_NEAR(tape.currentDelay, row.heard, 2e-4) << row.timeMs;
    }
}

TEST(DelayEngineTape, SpinModulatesTheTwoSidesInOppositeDirections)
{
    // Spin 100 swings the wanted delays by +-2.5 ms at 1 Hz, left up while right goes down.
    // The tape follows at its own speed: a short delay follows the swing whole, while at
    // 0.5 s (half the LFO period) the heard swing is 2 / pi of it.
    struct Row { float timeMs; double swing; };
    // The tape averages the swing over the time the sound spends on it. Half a sine period has a
    // mean of 2 / pi of its peak, which makes 2.5 ms into about 1.59 ms; 10 ms is too short a part
    // of the cycle to average anything away.
    const Row rows[] { { 10.0f, 0.0025 }, { 500.0f, 0.0025 * 2.0 / 3.14159265 } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(::testing::Message() << row.timeMs << " ms");
        Settings s;
        s.spin = 100.0f;
        s.timeMs = row.timeMs;
        Rig rig(44100.0f, s);
        rig.runSilence(10.0f); // past the glide from the 0.5 s of a reset
        const double centre = row.timeMs * 0.001;
        // The starting extremes lie outside anything the tape reaches, so the first reading
        // replaces both.
        double highest = 0.0, lowest = 10.0;
        // The delay is sampled each 10 ms, a hundredth of the cycle, which is close enough to the
        // peaks for the 5 % tolerance below.
        for (int block = 0; block < 200; ++block) // two LFO cycles
        {
            rig.runSilence(0.01f);
            const double l = rig.engine.tape[0].currentDelay, r = rig.engine.tape[1].currentDelay;
            // Opposite swings cancel in the sum. A swing in the same direction on both sides would
            // move it by up to 5 ms, fifty times the tolerance.
            EXPECT_NEAR(l + r, 2.0 * centre, 1e-4); // mirror images, bar the model's slight nonlinearity
            highest = std::max(highest, l);
            lowest = std::min(lowest, l);
        }
        EXPECT_NEAR(highest - centre, row.swing, row.swing * 0.05);
        EXPECT_NEAR(centre - lowest, row.swing, row.swing * 0.05);

        // One LFO cycle is one second: the phase comes back to where it was.
        const float phase = rig.engine.lfo.phase;
        rig.runSilence(1.0f);
        EXPECT_NEAR(rig.engine.lfo.phase, phase, 1e-3f);
    }
}

TEST(DelayEngineTape, VectorisedLoopGivesTheScalarLoopsSamples)
{
    // Without Spin the tapes come to rest between the changes of Time. At 1 kHz, the lowest rate
    // the vectorised loop takes, it runs a block one sample at a time.
    for (float spin : { 100.0f, 0.0f })
    for (float fs : { 44100.0f, 96000.0f, 1000.0f })
    {
        SCOPED_TRACE(::testing::Message() << fs << " Hz, Spin " << spin);
        Settings s;
        s.timeMs = 300.0f;
        s.spin = spin;
        s.feedback = 110.0f;
        s.tone = 80.0f;
        s.mix = 60.0f;
        s.pingPong = 0.3f;
        Rig vectorised(fs, s), scalar(fs, s);
        // The flag is the only difference between the two engines: one may take the vectorised
        // loop, the other is held to the scalar one.
        scalar.engine.allowVectorisedTape = false;
        int mismatches = 0;
        for (int block = 0; block < 8; ++block)
        {
            // After 1 s the time jumps from 300 ms to 4 s, and 1.5 s later to 10 ms. The heard
            // delay rises by less than a second per second, so the second jump catches the tapes
            // still climbing.
            if (block == 2)
                for (Rig* r : { &vectorised, &scalar })
                    r->engine.setTime(4000.0f);
            if (block == 5)
                for (Rig* r : { &vectorised, &scalar })
                    r->engine.setTime(10.0f);
            auto l1 = noise(static_cast<size_t>(fs * 0.5f), 10u + static_cast<unsigned>(block));
            auto r1 = noise(l1.size(), 20u + static_cast<unsigned>(block));
            // The copies are made before either run, because run replaces its input with the
            // output.
            auto l2 = l1, r2 = r1;
            vectorised.run(l1, r1, 100);
            scalar.run(l2, r2, 100);
            // The comparison is exact. With feedback in the loop, a rounding difference in one
            // sample would travel into later ones, so even a last-bit change in either loop
            // counts.
            for (size_t i = 0; i < l1.size(); ++i)
                mismatches += (l1[i] != l2[i] || r1[i] != r2[i]) ? 1 : 0;
        }
        EXPECT_EQ(mismatches, 0) << fs;
        // Equal output could hide a difference that has yet to be heard, so the tape position and
        // a filter state are compared as well.
        EXPECT_EQ(vectorised.engine.tape[0].currentDelay, scalar.engine.tape[0].currentDelay);
        EXPECT_EQ(vectorised.engine.toneFilter[1].s2, scalar.engine.toneFilter[1].s2);
    }
}

// The paired transports and lines against TapeBuffer and DelayLine sample by sample, through
// runs of the lengths the engine uses: at rest past the ring's end, wanted delays changing
// within a run in one lane and both, and wanted delays outside the range.
TEST(DelayEngineTape, PairedTapesGiveTheScalarTapesSamples)
{
    // Half a second is 4000.5 samples here, so the starting delay already needs interpolation. The
    // 5 s a line must hold are 40005 samples, which 65536 covers and 32768 would not.
    const float fs = 8001.0f; // rings of 65536 samples, and the starting 0.5 s between two samples
    struct Segment { float seconds; float left; float right; };
    // The first segment is 80010 samples long, more than the ring, so the write position wraps
    // while the tapes are at rest. Later segments move one lane, then both.
    const Segment schedule[] {
        { 10.0f, 0.5f, 0.5f }, // at its starting delay: at rest once the history is valid
        { 0.3f, 0.25f, 0.5f },
        { 0.7f, 0.25f, 0.25f },
        { 1.0f, kNaN, 10.0f }, // held at 2 ms and 5 s
        { 2.0f, 0.004f, 0.0031f },
    };
    std::vector<float> wantedLeft, wantedRight;
    // The schedule is spelled out as one wanted delay per sample and lane, so changes fall
    // wherever a run happens to be and not only at its start.
    for (const auto& segment : schedule)
    {
        wantedLeft.insert(wantedLeft.end(), static_cast<size_t>(segment.seconds * fs), segment.left);
        wantedRight.insert(wantedRight.end(), static_cast<size_t>(segment.seconds * fs), segment.right);
    }
    const auto input = noise(wantedLeft.size(), 70u);

    TapeBuffer scalarTape[2], pairedTape[2];
    vornel::dsp::DelayLine scalarLine[2], pairedLine[2];
    for (int c = 0; c < 2; ++c)
    {
        scalarTape[c].prepare(fs);
        pairedTape[c].prepare(fs);
        scalarLine[c].prepare(fs, 5.0f);
        pairedLine[c].prepare(fs, 5.0f);
    }
    // The paired code needs two lines that fit each other, so the test stops here if they do not.
    ASSERT_TRUE(TapePair::pairFits(pairedLine[0], pairedLine[1]));
    const int longest = TapePair::longestRun(pairedLine[0]);
    // Among them runs whose first read point is just past the ring's start (0.5 s back from 4001 and
    // 69537).
    const int runs[] { longest, 7, 1, longest, 1 };

    // The first comparison is written so that NaN fails it and becomes the shortest delay;
    // swapping the operands and results would let NaN through. The pair is given the raw values
    // and must hold them itself, while the scalar tapes get them from here.
    const auto held = [](float wanted) {
        wanted = wanted > TapeBuffer::kShortestDelaySeconds ? wanted : TapeBuffer::kShortestDelaySeconds;
        return wanted < 5.0f ? wanted : 5.0f;
    };
    int mismatches = 0;
    // Counts the delays drawn by plan, apart from start, which counts the samples run. plan draws
    // a whole run ahead, and the two agree again at the end of each run if it draws one pair per
    // sample.
    size_t next = 0;
    for (size_t start = 0, run = 0; start < input.size(); ++run)
    {
        const int n = std::min(runs[run % 5], static_cast<int>(input.size() - start));
        // A pair lives for one run: it is built from the tapes and lines, planned, read and
        // written n times, then stored. The next pair starts from what store put back.
        TapePair pair(pairedTape[0], pairedTape[1], pairedLine[0], pairedLine[1]);
        pair.plan([&] { const size_t i = next++; return TapePair::Lanes::of(wantedLeft[i], wantedRight[i]); }, n);
        for (int k = 0; k < n; ++k, ++start)
        {
            // The right lane gets the negated input, so lanes that were swapped or mixed would
            // show up as differences.
            const float x[2] { input[start], -input[start] };
            float expected[2];
            for (int c = 0; c < 2; ++c)
            {
                // The scalar order is fixed: the transport moves first, its result sets the line's
                // delay, and only then is the sample written and read.
                scalarLine[c].setDelay(scalarTape[c].advance(held(c == 0 ? wantedLeft[start] : wantedRight[start])));
                expected[c] = scalarLine[c].writeAndRead(x[c]);
            }
            // The pair reads before it writes, while the scalar line does both in one call. With
            // the delay held at 2 ms or more, 16 samples at this rate, the sample being written is
            // not yet needed.
            const TapePair::Lanes y = pair.read();
            pair.write(TapePair::Lanes::of(x[0], x[1]));
            mismatches += (y.left() != expected[0] || y.right() != expected[1]) ? 1 : 0;
        }
        pair.store();
    }
    EXPECT_EQ(mismatches, 0);
    for (int c = 0; c < 2; ++c)
    {
        // The transports, their history rings and the fraction of the line's delay must end equal
        // too, or the next run would start from a different place than the scalar code.
        EXPECT_EQ(pairedTape[c].currentDelay, scalarTape[c].currentDelay);
        EXPECT_EQ(pairedTape[c].samplesSinceReset, scalarTape[c].samplesSinceReset);
        EXPECT_EQ(pairedTape[c].history.writeIndex, scalarTape[c].history.writeIndex);
        EXPECT_EQ(pairedLine[c].delayFrac, scalarLine[c].delayFrac);
    }
}

TEST(DelayEngineBucketBrigade, PairedLinesGiveTheScalarLoopsSamples)
{
    struct Row { float fs; int delayType; float timeMs; float spin; float laterTimeMs; };
    // Ticks per sample are stages / (delay x rate), which decides how much work a sample is: 1024
    // stages over 500 ms at 44100 Hz make 0.046, and 32768 stages over 10 ms make 74. Spin moves
    // the delay by up to 2.5 ms, so short rows vary most.
    const Row rows[] {
        { 44100.0f, 1, 500.0f, 0.0f, 10.0f },     // under one tick per sample, then about two
        { 48000.0f, 1, 10.0f, 100.0f, 4000.0f },  // a moving clock near two ticks per sample
        { 48000.0f, 3, 40.0f, 50.0f, 300.0f },
        { 44100.0f, 6, 10.0f, 0.0f, 3.0f },       // about 74, then 149 ticks per sample
        { 96000.0f, 6, 10.0f, 100.0f, 1000.0f },
        { 22050.0f, 2, 10.0f, 100.0f, 200.0f },
        { 48000.0f, 4, 10.0f, 100.0f, 40.0f },     // about 20 ticks a sample
        { 48000.0f, 4, 16.0f, 100.0f, 60.0f },     // 9 to 13 ticks a sample, written to the buckets
        { 48000.0f, 5, 500.0f, 100.0f, 10.0f },    // the buckets hand the ticks to the records
        { 96000.0f, 6, 5.0f, 0.0f, 900.0f },       // and the records to the buckets
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(::testing::Message() << row.fs << " Hz, type " << row.delayType << ", " << row.timeMs << " ms");
        Settings s;
        s.delayType = row.delayType;
        s.timeMs = row.timeMs;
        s.spin = row.spin;
        s.feedback = 110.0f;
        s.tone = 80.0f;
        s.mix = 60.0f;
        s.pingPong = 0.3f;
        Rig paired(row.fs, s), scalar(row.fs, s);
        // Holds this engine to the line-by-line loop; the other may take the paired one, with all
        // settings equal.
        scalar.engine.allowPairedBbd = false;
        int mismatches = 0;
        for (int block = 0; block < 7; ++block)
        {
            if (block == 3)
                for (Rig* r : { &paired, &scalar })
                    r->engine.setTime(row.laterTimeMs);
            // The new type is chosen to differ from the row's own, so the stage count changes in
            // each row while the two engines are under way.
            if (block == 4) // another chip, from silence
                for (Rig* r : { &paired, &scalar })
                    r->engine.setDelayType(row.delayType == 6 ? 2 : 6);
            auto l1 = noise(static_cast<size_t>(row.fs * 0.3f), 30u + static_cast<unsigned>(block));
            auto r1 = noise(l1.size(), 40u + static_cast<unsigned>(block));
            auto l2 = l1, r2 = r1;
            paired.run(l1, r1, 100);
            scalar.run(l2, r2, 100);
            for (size_t i = 0; i < l1.size(); ++i)
                mismatches += (l1[i] != l2[i] || r1[i] != r2[i]) ? 1 : 0;
        }
        EXPECT_EQ(mismatches, 0);
        for (int c = 0; c < 2; ++c)
        {
            const DelayChannel& a = paired.engine.bbd[c];
            const DelayChannel& b = scalar.engine.bbd[c];
            // The first differences in clock handling would show in these fields: the ring
            // position, the phase between ticks and whether the first turn is over. They are
            // compared exactly, since both loops must do the same arithmetic in the same order.
            EXPECT_EQ(a.bucketIndex, b.bucketIndex);
            EXPECT_EQ(a.tickPhase, b.tickPhase);
            EXPECT_EQ(a.firstPass, b.firstPass);
            EXPECT_EQ(a.antiAliasFilter.stages[3].s2, b.antiAliasFilter.stages[3].s2);
            EXPECT_EQ(a.reconstructionFilter.stages[0].normaliser, b.reconstructionFilter.stages[0].normaliser);
            // Comparing bytes is stricter than comparing values: 0 and -0 are equal as floats but
            // differ here.
            EXPECT_EQ(0, std::memcmp(a.outputHistory, b.outputHistory, sizeof a.outputHistory));
        }
    }
}

// The engine against its implementation before the lines were paired, through the callbacks
// only: every model, a moving delay, a type change and a block size that changes.
TEST(DelayEngineVersusPrevious, SamplesMatchBitForBit)
{
    struct Row { float fs; int delayType; float timeMs; float spin; };
    const Row rows[] {
        { 48000.0f, 0, 500.0f, 0.0f }, { 44100.0f, 0, 30.0f, 100.0f }, { 48000.0f, 1, 10.0f, 0.0f },
        { 96000.0f, 3, 120.0f, 100.0f }, { 48000.0f, 6, 10.0f, 100.0f }, { 44100.0f, 5, 4000.0f, 40.0f },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(::testing::Message() << row.fs << " Hz, type " << row.delayType << ", " << row.timeMs << " ms");
        DelayEngine engine;
        previous::DelayEngine before;
        // A generic lambda gives both engine types the same calls in the same order, although they
        // are separate classes.
        const auto apply = [&row](auto& e) {
            e.prepare(row.fs);
            e.setTime(row.timeMs);
            e.setFeedback(90.0f);
            e.setTone(70.0f);
            e.setSpin(row.spin);
            e.setMix(70.0f);
            e.setSync(0.0f);
            e.setBypass(1.0f);
            e.setDelayType(row.delayType);
            e.setPingPong(-0.4f);
        };
        apply(engine);
        apply(before);
        int mismatches = 0;
        // The four sizes add up to 806 samples, so 400 blocks make 80600, about 1.7 s at 48 kHz.
        // Odd and single-sample blocks put block edges at places where a loop working in groups
        // has leftovers.
        const int sizes[] { 512, 37, 1, 256 };
        for (int block = 0; block < 400; ++block)
        {
            // Three quarters of the way in, the model changes between tape and buckets, which
            // compares the resets of both engines as well as their steady sound.
            if (block == 300)
            {
                engine.setDelayType(row.delayType == 0 ? 2 : 0);
                before.setDelayType(row.delayType == 0 ? 2 : 0);
            }
            const int n = sizes[block % 4];
            auto l1 = noise(static_cast<size_t>(n), 50u + static_cast<unsigned>(block));
            auto r1 = noise(l1.size(), 60u + static_cast<unsigned>(block));
            auto l2 = l1, r2 = r1;
            float* a[] { l1.data(), r1.data() };
            float* b[] { l2.data(), r2.data() };
            // process is called directly, because the sizes change from block to block and both
            // engines must see the same edges.
            engine.process(a, 2, n);
            before.process(b, 2, n);
            for (int i = 0; i < n; ++i)
                mismatches += (l1[static_cast<size_t>(i)] != l2[static_cast<size_t>(i)]
                               || r1[static_cast<size_t>(i)] != r2[static_cast<size_t>(i)]) ? 1 : 0;
        }
        EXPECT_EQ(mismatches, 0);
        // The meters and the LED value are part of what a caller can see, so they must match as
        // well as the samples.
        EXPECT_EQ(engine.outputPeakLeft.load(), before.outputPeakLeft.load());
        EXPECT_EQ(engine.ledValue.load(), before.ledValue.load());
    }
}

//==============================================================================
TEST(DelayEngineRouting, PingPongInputGains)
{
    struct Row { float p; PingPongGains gains; };
    // The gains go left delay from left and right input, then right delay from left and right. For
    // 0.5 each pair moves halfway from crossed (0, 1) to the even mix (0.5, 0.5), which is (0.25,
    // 0.75); the left pair is then scaled by 1 - 0.5, giving 0.125 and 0.375, while the right
    // keeps its full level. Negative values mirror this.
    const Row rows[] {
        { 0.0f, { 0.0f, 1.0f, 1.0f, 0.0f } },        { 1.0f, { 0.0f, 0.0f, 0.5f, 0.5f } },
        { -1.0f, { 0.5f, 0.5f, 0.0f, 0.0f } },       { 0.5f, { 0.125f, 0.375f, 0.75f, 0.25f } },
        { -0.5f, { 0.25f, 0.75f, 0.375f, 0.125f } },
    };
    for (const auto& row : rows)
    {
        const PingPongGains g = pingPongGains(row.p);
        EXPECT_FLOAT_EQ(g.leftFromLeft, row.gains.leftFromLeft) << row.p;
        EXPECT_FLOAT_EQ(g.leftFromRight, row.gains.leftFromRight) << row.p;
        EXPECT_FLOAT_EQ(g.rightFromLeft, row.gains.rightFromLeft) << row.p;
        EXPECT_FLOAT_EQ(g.rightFromRight, row.gains.rightFromRight) << row.p;
    }
}

TEST(DelayEngineRouting, EchoesBounceBetweenTheSidesThroughTheCrossedFeedback)
{
    // Which side hears the first echo of a one-sided impulse; each later echo changes side.
    struct Row { int delayType; float pingPong; bool impulseLeft; bool firstEchoLeft; };
    const Row rows[] {
        { 0, 0.0f, true, false }, { 0, 0.0f, false, true },  // crossed into the opposite delays
        { 0, -1.0f, true, true }, { 0, -1.0f, false, true }, // mono sum into the left delay
        { 0, 1.0f, true, false }, { 0, 1.0f, false, false }, // mono sum into the right delay
        { 3, 0.0f, true, false }, { 3, -1.0f, false, true }, // the same through 4096 buckets
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(::testing::Message() << "type " << row.delayType << ", PingPong " << row.pingPong
                                          << (row.impulseLeft ? ", left" : ", right") << " impulse");
        Settings s;
        s.delayType = row.delayType;
        s.timeMs = 100.0f;
        s.feedback = 70.0f;
        s.pingPong = row.pingPong;
        Rig rig(44100.0f, s);
        rig.impulse(row.impulseLeft, 0.45f);
        const int d = rig.samples(0.1f);
        for (int echo = 1; echo <= 3; ++echo)
        {
            // The window opens 20 samples before the echo is due and closes 30 ms after it. That
            // takes in the late, spread-out echoes of the bucket rows, yet ends well before the
            // next echo 100 ms later.
            const int from = echo * d - 20, to = echo * d + rig.samples(0.03f);
            const double l = energy(rig.left, from, to), r = energy(rig.right, from, to);
            // Odd echoes are on the side of the first one and even echoes on the other: if the
            // first is left, echoes 1 and 3 are expected left and echo 2 right.
            const bool expectLeft = (echo % 2 == 1) == row.firstEchoLeft;
            EXPECT_GT(expectLeft ? l : r, 1e-6) << "echo " << echo;
            // The quiet side must be nearly empty, not merely quieter, because each echo should be
            // wholly on one side.
            EXPECT_LT(expectLeft ? r : l, 1e-12) << "echo " << echo;
        }
    }
}

TEST(DelayEngineRouting, FeedbackAboveUnityIsHeldBySaturationAndBelowItDiesAway)
{
    struct Row { float feedback; double minRms; double maxRms; };
    // At 127 the loop must still sound after 8 s, and its level must stay bounded. At 100 only the
    // upper bound is asked for, and at 50 the sound must be practically gone.
    const Row rows[] { { 127.0f, 1e-2, 2.0 }, { 100.0f, 0.0, 2.0 }, { 50.0f, 0.0, 1e-6 } };
    for (const auto& row : rows)
    {
        Settings s;
        s.timeMs = 50.0f;
        s.feedback = row.feedback;
        Rig rig(44100.0f, s);
        auto l = noise(static_cast<size_t>(rig.samples(0.2f)), 3), r = noise(l.size(), 4);
        rig.run(l, r);
        // 8 s of silence after the noise are 160 trips round a 50 ms loop, so what is left at the
        // end comes from the loop itself.
        std::vector<float> tailL(static_cast<size_t>(rig.samples(8.0f))), tailR(tailL.size());
        rig.run(tailL, tailR);
        ASSERT_TRUE(allFinite(tailL) && allFinite(tailR));
        const int last = static_cast<int>(tailL.size());
        // Only the last second counts. The energies of both channels are added and divided by the
        // samples of both, so the limits apply to one common level.
        const double rms = std::sqrt((energy(tailL, last - rig.samples(1.0f), last)
                                      + energy(tailR, last - rig.samples(1.0f), last)) / (2.0 * rig.samples(1.0f)));
        EXPECT_GE(rms, row.minRms) << row.feedback;
        EXPECT_LE(rms, row.maxRms) << row.feedback;
    }
}

//==============================================================================
TEST(DelayEngineMix, DryEndPassesTheInputAndWetEndOnlyTheEchoes)
{
    for (int delayType : { 0, 1, 6 })
    {
        SCOPED_TRACE(::testing::Message() << "type " << delayType);
        Settings s;
        s.delayType = delayType;
        s.timeMs = 20.0f;
        s.feedback = 90.0f;

        s.mix = 0.0f;
        Rig dry(44100.0f, s);
        // Noise is run first so that the smoothed settings have arrived and the delays hold sound.
        // Only then can the dry output be asked to equal the input exactly.
        auto warmL = noise(static_cast<size_t>(dry.samples(0.2f)), 5), warmR = noise(warmL.size(), 6);
        dry.run(warmL, warmR);
        const auto inL = noise(static_cast<size_t>(dry.samples(0.2f)), 7), inR = noise(inL.size(), 8);
        auto outL = inL, outR = inR;
        dry.run(outL, outR);
        EXPECT_EQ(outL, inL);
        EXPECT_EQ(outR, inR);
        EXPECT_GT(std::fabs(dry.engine.loopOut[0]) + std::fabs(dry.engine.loopOut[1]), 1e-3f); // echoes did run

        // Fully wet: one sample per block, so each output can be held against the loop output.
        s.mix = 100.0f;
        Rig wet(44100.0f, s);
        wet.runSilence(0.05f);
        const auto x = noise(static_cast<size_t>(wet.samples(0.2f)), 9);
        float worst = 0.0f;
        for (float sample : x)
        {
            float l = sample, r = -sample;
            float* channels[] { &l, &r };
            // loopOut keeps just the latest values, so blocks of one sample are what lets each
            // output be paired with the loop output it came from.
            wet.engine.process(channels, 2, 1);
            worst = std::max({ worst, std::fabs(l - wet.engine.loopOut[0]), std::fabs(r - wet.engine.loopOut[1]) });
        }
        EXPECT_LT(worst, 1e-5f);
    }
}

TEST(DelayEngineMix, BypassPassesAudioUntouchedAndReenablingStartsFromSilence)
{
    Settings s;
    s.feedback = 50.0f;
    Rig rig(44100.0f, s);
    // The impulse is still inside the delay when bypass begins, 0.2 s after it went in, so there
    // is something for the re-enabled engine to drop.
    rig.impulse(true, 0.2f); // its first echo is due at 0.5 s
    rig.engine.setBypass(0.0f);
    // The peaks are cleared by hand and the LED value noted, so an unchanged reading afterwards
    // proves that a bypassed block does not touch the meters.
    rig.engine.inputPeakLeft.store(0.0f);
    rig.engine.outputPeakLeft.store(0.0f);
    const float led = rig.engine.ledValue.load();

    const auto inL = noise(2000, 11), inR = noise(2000, 12);
    auto outL = inL, outR = inR;
    rig.run(outL, outR);
    EXPECT_EQ(0, std::memcmp(outL.data(), inL.data(), sizeof(float) * inL.size()));
    EXPECT_EQ(0, std::memcmp(outR.data(), inR.data(), sizeof(float) * inR.size()));
    EXPECT_EQ(rig.engine.inputPeakLeft.load(), 0.0f);
    EXPECT_EQ(rig.engine.outputPeakLeft.load(), 0.0f);
    EXPECT_EQ(rig.engine.ledValue.load(), led);

    rig.engine.setBypass(1.0f);
    // The 0.6 s run outlasts the 0.5 s delay, so the old echo would have to fall within it if it
    // had survived.
    std::vector<float> l(static_cast<size_t>(rig.samples(0.6f))), r(l.size());
    rig.run(l, r, 64);
    EXPECT_LT(std::sqrt(energy(l, 0, static_cast<int>(l.size()))), 1e-9); // the pending echo was dropped
    EXPECT_LT(std::sqrt(energy(r, 0, static_cast<int>(r.size()))), 1e-9);
}

//==============================================================================
TEST(DelayEngineFaults, LargeDownwardJumpKeepsTheTapeWithinItsRange)
{
    struct Row { float fs; float spin; };
    const Row rows[] { { 44100.0f, 0.0f }, { 44100.0f, 100.0f }, { 96000.0f, 100.0f }, { 192000.0f, 50.0f } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(::testing::Message() << row.fs << " Hz, Spin " << row.spin);
        Settings s;
        s.timeMs = 4000.0f;
        s.spin = row.spin;
        s.feedback = 60.0f;
        Rig rig(row.fs, s);
        // The climb from 0.5 s to 4 s runs at 1 - 0.5 / 4 = 0.875 s per second and takes 4 s, so
        // the tape has landed before the jump.
        rig.runSilence(6.0f);
        ASSERT_NEAR(rig.engine.tape[0].currentDelay, 4.0, 0.01);

        rig.engine.setTime(10.0f);
        double shortest = 10.0, longest = 0.0;
        for (int block = 0; block < 800; ++block) // 8 s in 10 ms blocks, each read back d
        {
            auto l = noise(static_cast<size_t>(rig.samples(0.01f)), static_cast<unsigned>(block));
            auto r = l;
            // Short blocks of 32 samples, with noise in place of silence, keep the feedback loop
            // busy while the tape races down.
            rig.run(l, r, 32);
            ASSERT_TRUE(allFinite(l) && allFinite(r));
            for (const auto& tape : rig.engine.tape)
            {
                shortest = std::min(shortest, tape.currentDelay);
                longest = std::max(longest, tape.currentDelay);
                // These are the whole-sample parts of the read delays. A negative one would ask
                // for a sample that has not been written yet.
                ASSERT_GE(tape.history.delayInt, 0);
                // The pointer difference gives the channel number, so each tape is checked
                // together with its own line.
                ASSERT_GE(rig.engine.tapeLine[&tape - rig.engine.tape].delayInt, 0);
            }
        }
        EXPECT_GE(shortest, 0.002);
        // 4 s plus the 2.5 ms that full Spin can add. The jump must not throw the tape past where
        // it started.
        EXPECT_LE(longest, 4.0025);
        // And it recovers to the new time (with the Spin's +-2.5 ms).
        for (const auto& tape : rig.engine.tape)
            EXPECT_NEAR(tape.currentDelay, 0.01, 0.0025 * row.spin / 100.0 + 5e-4);
    }
}

TEST(DelayEngineFaults, TransportStepNeverLeavesTheModelsRange)
{
    // The transport alone, sample by sample, through jumps in both directions.
    TapeBuffer tape;
    tape.prepare(44100.0f);
    const float targets[] { 4.0f, 0.002f, 5.0f, 0.01f, 0.0075f, 3.0f, 0.002f };
    // The tape is not reset between targets, so each jump starts from where the last 6 s left it,
    // up and down, short and long.
    for (float target : targets)
        for (int n = 0; n < 44100 * 6; ++n)
        {
            const float d = tape.advance(target);
            // The bounds are tested on each sample, since an overshoot could be over within a
            // block. A NaN would fail them too, as its comparisons are false.
            ASSERT_GE(d, TapeBuffer::kShortestDelaySeconds) << target;
            ASSERT_LE(d, tape.maxDelay) << target;
        }
}

TEST(DelayEngineFaults, DelayTypeValuesAlwaysSelectAModel)
{
    struct Row { float value; int k; bool tape; int stages; };
    // The results fit adding 0.5 and dropping the fraction: 0.5 becomes 1, -0.7 becomes -0.2 and
    // then 0, -3 becomes -2.5 and then -2. NaN gives 0, the tape; values too large for an integer
    // give -1. Types 1 to 5 double the stages from 1024 to 16384, and the other non-zero results
    // use 32768.
    const Row rows[] {
        { 0.0f, 0, true, 0 },        { 0.4f, 0, true, 0 },        { -0.7f, 0, true, 0 },
        { 0.5f, 1, false, 1024 },    { 2.0f, 2, false, 2048 },    { 3.0f, 3, false, 4096 },
        { 4.0f, 4, false, 8192 },    { 5.4f, 5, false, 16384 },   { 6.0f, 6, false, 32768 },
        { 7.0f, 7, false, 32768 },   { -3.0f, -2, false, 32768 }, { kNaN, 0, true, 0 },
        { 3e38f, -1, false, 32768 }, { kInf, -1, false, 32768 },  { -kInf, -1, false, 32768 },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(::testing::Message() << "TapeMode " << row.value);
        EXPECT_EQ(DelayEngine::delayTypeForValue(row.value), row.k);
        Rig rig(44100.0f);
        rig.engine.setDelayType(2); // a known stage count that the tape rows keep
        // A change of type is applied by a block, so one must run before the second change or the
        // 2048 stages would never be set.
        rig.runSilence(0.01f);
        rig.engine.setDelayType(DelayEngine::delayTypeForValue(row.value));
        rig.runSilence(0.01f);
        EXPECT_EQ(rig.engine.tapeMode, row.tape);
        for (const auto& line : rig.engine.bbd)
            EXPECT_EQ(line.stages, row.tape ? 2048 : row.stages);
    }
}

TEST(DelayEngineFaults, GroupedChangesWaitForTheNextBlock)
{
    Settings s;
    s.feedback = 80.0f;
    s.timeMs = 30.0f;
    Rig rig(44100.0f, s);
    auto l = noise(static_cast<size_t>(rig.samples(0.3f)), 1), r = noise(l.size(), 2);
    rig.run(l, r);
    // The loop must hold sound here, or its being zero after the change below would prove nothing.
    ASSERT_NE(rig.engine.loopOut[0], 0.0f);

    const float loop = rig.engine.loopOut[0];
    const float g = rig.engine.toneFilter[0].g;
    const float s1 = rig.engine.toneFilter[0].s1;
    const float gain = rig.engine.inputGainTarget[0];
    // All three setters are called before any block runs, and the checks that follow look at the
    // same fields as the values saved above.
    rig.engine.setDelayType(3);
    rig.engine.setTone(100.0f);
    rig.engine.setPingPong(-1.0f);
    // Nothing has moved under the (not running) audio thread...
    EXPECT_TRUE(rig.engine.tapeMode);
    EXPECT_EQ(rig.engine.loopOut[0], loop);
    EXPECT_EQ(rig.engine.toneFilter[0].g, g);
    EXPECT_EQ(rig.engine.inputGainTarget[0], gain);

    // ...until the next block, which applies all of it before its first sample.
    rig.engine.process(nullptr, 0, 0);
    EXPECT_FALSE(rig.engine.tapeMode);
    EXPECT_EQ(rig.engine.bbd[0].stages, 4096);
    EXPECT_EQ(rig.engine.loopOut[0], 0.0f);
    EXPECT_EQ(rig.engine.toneFilter[0].s1, 0.0f); // the reset's, not the retune's
    EXPECT_FLOAT_EQ(rig.engine.toneFilter[0].cutoffHz, vornel::dsp::midiNoteToHz(100.0f));
    EXPECT_FLOAT_EQ(rig.engine.toneFilter[1].g, vornel::dsp::midiNoteToHz(100.0f) * 3.1415927f / 44100.0f);
    // Ping-pong at -1 sends half of each input to the left delay and nothing to the right, so the
    // first gain is 0.5 and the last 0.
    EXPECT_EQ(rig.engine.inputGainTarget[0], 0.5f);
    EXPECT_EQ(rig.engine.inputGainTarget[3], 0.0f);
    (void) s1;

    // A retune alone keeps the filter states; the same delay type again still resets.
    rig.engine.setDelayType(0);
    // The buffers hold the output of the earlier run, which is enough to fill the filter states
    // again after the reset.
    rig.run(l, r);
    const float kept = rig.engine.toneFilter[0].s1;
    rig.engine.setTone(20.0f);
    rig.engine.process(nullptr, 0, 0);
    // Moving the tone must leave the states alone, or turning the control would click.
    EXPECT_EQ(rig.engine.toneFilter[0].s1, kept);
    // The type is already 0, but the request itself causes the reset: the filter state is cleared
    // and the tape is back at 0.5 s, not at the 30 ms asked for.
    rig.engine.setDelayType(0);
    rig.engine.process(nullptr, 0, 0);
    EXPECT_EQ(rig.engine.toneFilter[0].s1, 0.0f);
    EXPECT_EQ(rig.engine.tape[0].currentDelay, 0.5);

    // prepare() resets the stage counts; the next block brings back the chosen model.
    rig.engine.setDelayType(1);
    rig.engine.process(nullptr, 0, 0);
    rig.engine.prepare(48000.0);
    // The lines are back at their full capacity until a block runs. Code that reads the stage
    // count right after prepare does not see the chosen model yet.
    EXPECT_EQ(rig.engine.bbd[0].stages, 32768);
    rig.engine.process(nullptr, 0, 0);
    EXPECT_EQ(rig.engine.bbd[0].stages, 1024);
    EXPECT_FALSE(rig.engine.tapeMode);
}

TEST(DelayEngineFaults, ParameterCallbacksFromAnotherThreadWhileProcessing)
{
    Rig rig(44100.0f);
    std::atomic<bool> done { false };
    std::thread writer([&] {
        // The count bounds the thread's life even if done were never set. The remainders keep the
        // values in range: types 0 to 6, ping-pong from -1 to 1 in steps of 0.02, tempos from 40
        // to 239 bpm.
        for (int i = 0; !done.load() && i < 200000; ++i)
        {
            rig.engine.setDelayType(i % 7);
            rig.engine.setTone(static_cast<float>(i % 128));
            rig.engine.setPingPong(static_cast<float>(i % 101) / 50.0f - 1.0f);
            rig.engine.setTime(static_cast<float>(10 + i % 3990));
            rig.engine.setSpin(static_cast<float>(i % 101));
            rig.engine.setFeedback(static_cast<float>(i % 128));
            rig.engine.setSync(static_cast<float>(i % 2));
            rig.engine.setSyncTime(static_cast<float>(i % 40));
            rig.engine.setHostTempo(40.0 + i % 200);
        }
    });
    bool finite = true;
    for (int block = 0; block < 300; ++block)
    {
        auto l = noise(256, static_cast<unsigned>(block)), r = noise(256, static_cast<unsigned>(block) + 1000u);
        rig.run(l, r, 256);
        // Results are gathered and tested after the join. A failing ASSERT here would return while
        // the thread is still joinable, and destroying it then ends the program.
        finite = finite && allFinite(l) && allFinite(r);
        // The count is read between blocks by the thread that runs them. It must be one of the
        // complete values and the same on both channels, whatever the writer was doing at the
        // time.
        const int stages = rig.engine.bbd[0].stages;
        EXPECT_TRUE(stages == 1024 || stages == 2048 || stages == 4096 || stages == 8192 || stages == 16384
                    || stages == 32768);
        EXPECT_EQ(rig.engine.bbd[1].stages, stages);
    }
    // The flag has to be set before the join, or the join would wait for the writer to use up its
    // whole count.
    done.store(true);
    writer.join();
    EXPECT_TRUE(finite);
}

// prepare keeps a buffer that has the size it needs and gives it back silent: a used engine
// prepared again sounds as a new one (without Spin, whose phase prepare leaves alone).
TEST(DelayEngineFaults, PreparedAgainSoundsAsNewAndKeepsItsBuffers)
{
    for (int delayType : { 0, 1, 6 })
    {
        SCOPED_TRACE(delayType);
        Settings s;
        s.delayType = delayType;
        s.timeMs = 30.0f;
        s.feedback = 100.0f;
        Rig used(44100.0f, s);
        auto l = noise(44100, 70u), r = noise(44100, 71u);
        used.run(l, r);
        // The storage addresses are remembered so that a later comparison can tell a kept buffer
        // from a new one of the same size.
        const float* const line = used.engine.tapeLine[0].buffer.data();
        const float* const history = used.engine.tape[1].history.buffer.data();
        const float* const ring = used.engine.bbd[0].buckets.get();

        // 5 s are 220500 samples at 44100 Hz and 240000 at 48000 Hz, and both fit the same power
        // of two, 262144. The new rate therefore needs no larger buffer.
        used.engine.prepare(48000.0);
        used.fs = 48000.0f;
        used.apply(s);
        EXPECT_EQ(used.engine.tapeLine[0].buffer.data(), line);
        EXPECT_EQ(used.engine.tape[1].history.buffer.data(), history);
        EXPECT_EQ(used.engine.bbd[0].buckets.get(), ring);

        Rig fresh(48000.0f, s);
        auto l1 = noise(24000, 72u), r1 = noise(24000, 73u);
        auto l2 = l1, r2 = r1;
        used.run(l1, r1);
        fresh.run(l2, r2);
        // The used engine had a second of noise and strong feedback in it, so any sample left in a
        // kept buffer or filter would break the exact match.
        EXPECT_EQ(l1, l2);
        EXPECT_EQ(r1, r2);
    }
    DelayEngine engine;
    engine.prepare(96000.0);
    // At 96 kHz 5 s are 480000 samples, and the next power of two is 524288.
    EXPECT_EQ(engine.tapeLine[1].buffer.size(), 524288u);
    EXPECT_EQ(engine.tape[0].history.buffer.size(), 524288u);
}

TEST(DelayEngineFaults, BlocksWithoutChannelsOrSamples)
{
    Rig rig(44100.0f);
    std::vector<float> a(64, 0.25f), b(64, -0.25f), c(64, 0.5f);
    float* none[] { nullptr, nullptr };
    float* three[] { a.data(), b.data(), c.data() };

    // 42 is outside the -1 to 1 of the LED value, so the check below shows that a call without
    // channel pointers still stores it.
    rig.engine.ledValue.store(42.0f);
    rig.engine.process(nullptr, 2, 64);
    EXPECT_EQ(rig.engine.ledValue.load(), std::fabs(rig.engine.lfo.phase) - 1.0f); // stored, nothing else
    // These calls cover zero channels, null channel pointers, no samples and a negative count.
    // Each must return without touching a buffer or a peak.
    rig.engine.process(three, 0, 64);
    rig.engine.process(none, 2, 64);
    rig.engine.process(three, 2, 0);
    rig.engine.process(three, 2, -5);
    EXPECT_EQ(a, std::vector<float>(64, 0.25f));
    EXPECT_EQ(b, std::vector<float>(64, -0.25f));
    EXPECT_EQ(rig.engine.inputPeakLeft.load(), 0.0f);

    // More than two channels: channel 0 gets the mono sum, the others are left alone.
    rig.engine.process(three, 3, 64);
    EXPECT_NE(a, std::vector<float>(64, 0.25f));
    EXPECT_EQ(b, std::vector<float>(64, -0.25f));
    EXPECT_EQ(c, std::vector<float>(64, 0.5f));
}

TEST(DelayEngineFaults, OneChannelFeedsBothDelaysAndCarriesTheirMean)
{
    Settings s;
    s.feedback = 60.0f;
    s.timeMs = 40.0f;
    s.spin = 100.0f;
    s.mix = 50.0f;
    Rig mono(44100.0f, s), stereo(44100.0f, s);
    mono.engine.numInputChannels = 1;
    const auto x = noise(static_cast<size_t>(mono.samples(0.3f)), 21);
    auto m = x, l = x, r = x;
    // 13230 samples go in blocks of 500, with 230 left for the last. The stereo engine below is
    // run with the same block size, so both apply their settings at the same places.
    for (size_t start = 0; start < x.size(); start += 500)
    {
        const int n = static_cast<int>(std::min<size_t>(500, x.size() - start));
        float* one[] { m.data() + start };
        mono.engine.process(one, 1, n);
    }
    stereo.run(l, r, 500);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ(m[i], (l[i] + r[i]) * 0.5f) << i;
    // The right peak matches the stereo engine's although there is only one channel, so the peaks
    // are taken from the two sides before they are averaged.
    EXPECT_EQ(mono.engine.outputPeakLeft.load(), stereo.engine.outputPeakLeft.load());
    EXPECT_EQ(mono.engine.outputPeakRight.load(), stereo.engine.outputPeakRight.load());

    // A stereo buffer on a mono input bus: the right channel's content is not an input.
    Rig monoBus(44100.0f, s);
    monoBus.engine.numInputChannels = 1;
    // The right buffer holds other noise than the left. Getting the output of the stereo engine,
    // which had x on both sides, shows that the left channel fed both delays.
    auto l2 = x, r2 = noise(x.size(), 99);
    monoBus.run(l2, r2, 500);
    EXPECT_EQ(l2, l);
    EXPECT_EQ(r2, r);
}

TEST(DelayEngineFaults, NonFiniteInputDoesNotLatchInTheLoop)
{
    struct Row { int delayType; float timeMs; float bad; };
    // 3e38 is finite but close to the largest float, so a sum or gain in the loop can overflow to
    // infinity even though the input itself was valid.
    const Row rows[] {
        { 0, 50.0f, kNaN }, { 0, 50.0f, kInf }, { 0, 50.0f, -kInf }, { 0, 50.0f, 3e38f },
        { 1, 50.0f, kNaN }, { 1, 50.0f, kInf }, { 1, 50.0f, 3e38f }, { 6, 10.0f, kNaN }, { 6, 10.0f, -3e38f },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(::testing::Message() << "type " << row.delayType << ", input " << row.bad);
        Settings s;
        s.delayType = row.delayType;
        s.timeMs = row.timeMs;
        s.feedback = 90.0f;
        s.mix = 50.0f;
        Rig rig(44100.0f, s);
        auto l = noise(static_cast<size_t>(rig.samples(1.0f)), 31), r = noise(l.size(), 32);
        const size_t badAt = 1000;
        l[badAt] = row.bad;
        // The two sides are hit three samples apart, so each is also checked while the other is
        // receiving the bad value.
        r[badAt + 3] = row.bad;
        rig.run(l, r);
        for (size_t i = 0; i < l.size(); ++i)
        {
            // Only the bad sample itself may come out non-finite, since at a mix of 50 the dry
            // input is part of the output. One sample later the output must be finite again.
            if (i != badAt)
            {
                ASSERT_TRUE(std::isfinite(l[i])) << "left " << i;
            }
            if (i != badAt + 3)
            {
                ASSERT_TRUE(std::isfinite(r[i])) << "right " << i;
            }
        }
        // The echoes still run afterwards.
        EXPECT_TRUE(std::isfinite(rig.engine.loopOut[0]) && std::isfinite(rig.engine.loopOut[1]));
        // Finite is not enough: a loop that had been cleared and stayed silent would be finite
        // too, so some sound must remain at the end.
        EXPECT_GT(std::fabs(rig.engine.loopOut[0]) + std::fabs(rig.engine.loopOut[1]), 1e-4f);
    }
}

TEST(DelayEngineMeters, PeaksAndLedFollowTheBlock)
{
    Settings s;
    s.spin = 100.0f;
    s.mix = 0.0f;
    Rig rig(44100.0f, s);
    // 300 samples fit in one block of the default 512, so the peaks read below belong to this
    // block alone. With the mix at 0, the output peaks must equal the input peaks.
    std::vector<float> l(300, 0.0f), r(300, 0.0f);
    // A negative sample, so a meter that took the largest value and not the largest magnitude
    // would miss it.
    l[10] = -0.7f;
    r[20] = 0.3f;
    l[30] = kNaN; // never raises a peak
    rig.run(l, r);
    EXPECT_FLOAT_EQ(rig.engine.inputPeakLeft.load(), 0.7f);
    EXPECT_FLOAT_EQ(rig.engine.inputPeakRight.load(), 0.3f);
    EXPECT_FLOAT_EQ(rig.engine.outputPeakLeft.load(), 0.7f);
    EXPECT_FLOAT_EQ(rig.engine.outputPeakRight.load(), 0.3f);
    // The LED value is the size of the LFO phase less 1, taken from the phase as it stands at the
    // end of the block.
    EXPECT_FLOAT_EQ(rig.engine.ledValue.load(), std::fabs(rig.engine.lfo.phase) - 1.0f);
    EXPECT_GE(rig.engine.ledValue.load(), -1.0f);
    EXPECT_LE(rig.engine.ledValue.load(), 1.0f);
}
