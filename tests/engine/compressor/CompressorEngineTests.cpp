/*
 * Checks the compressor engine from outside: known signals go in, and the output, published gain
 * reduction, peak meters and latency are compared with expected values. Those come from the small
 * gain formulas in the anonymous namespace, from a twin engine given slightly different input, or,
 * in the last test, from a per-sample reference and the previous implementation. Each test builds
 * its own engines, so no envelope, delay line or meter carries over between tests. The usual order
 * is prepare, which fixes the look-ahead, then apply to copy the settings in, then audio processed
 * in place, so tests keep a copy of the input wherever they need it afterwards.
 */
#include "plugins/compressor/engine/CompressorEngine.h"
#include "tests/engine/compressor/CompressorReference.h"
#include "tests/engine/compressor/previous/PreviousCompressorEngine.h"
#include "tests/support/EngineTestRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{
// One set of parameters that can be given to every compressor under test. The defaults are a fully
// wet 2:1 setting, and tests override only what they study.
struct Settings
{
    float attackMs = 1.0f;
    float releaseMs = 100.0f;
    float thresholdDb = -30.0f;
    // The share of the knee curve's target that is taken off, not a ratio as such: 0 is 1:1, 0.5
    // is 2:1, 0.75 is 4:1 and 1 is inf:1, which is 1 - 1/ratio.
    float ratioAmount = 0.5f;
    float chokeDb = 12.0f; // Choke 0 %: the clipper sits 12 dB above threshold plus envelope
    float outDb = 0.0f;
    float mix = 1.0f;
    bool effectOff = false;
};

// A template because the engine, the reference and the previous engine are unrelated types that
// share only these member names. Assignment works for atomics and plain members alike, so one
// function keeps all three on identical settings.
template <typename Compressor>
void apply(Compressor& c, const Settings& s)
{
    c.attackMs = s.attackMs;
    c.releaseMs = s.releaseMs;
    c.thresholdDb = s.thresholdDb;
    c.ratioAmount = s.ratioAmount;
    c.chokeDb = s.chokeDb;
    c.outDb = s.outDb;
    c.mix = s.mix;
    c.effectOff = s.effectOff;
}

using engine_rig::Channels;
using engine_rig::constant;
using engine_rig::run;

// One generator fills the channels one after the other, so the channels differ from each other
// while the same arguments give the same signal again. The values are not clipped: with an rms of
// 0.5, peaks above 1 are expected, and the meter checks count on them.
Channels noise(int numChannels, int length, float rms, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<float> gauss(0.0f, rms);
    Channels c((size_t) numChannels, std::vector<float>((size_t) length));
    for (auto& channel : c)
        for (auto& x : channel)
            x = gauss(rng);
    return c;
}

// Amplitude decibels, 20 per factor of ten: -20 dB is 0.1 and +6 dB is about 1.995.
float dbToGain(float db)
{
    return std::pow(10.0f, db / 20.0f);
}

// Needs a positive gain: 0 gives minus infinity and a negative value NaN. Callers pass an output
// divided by its input, so both must have the same sign.
float gainToDb(float gain)
{
    return 20.0f * std::log10(gain);
}

// The soft-knee curve: overshoot in dB above threshold to the compressor's target, 12 dB knee.
float kneeTarget(float overshootDb)
{
    // The knee is 12 dB wide and centred on the threshold, so it begins 6 dB below it and anything
    // quieter has no target at all.
    if (overshootDb <= -6.0f)
        return 0.0f;
    // The parabola meets both straight parts without a step: at -6 it gives 0, at 0 it gives 36 /
    // 24 = 1.5, and towards 6 it approaches 144 / 24 = 6, which is the overshoot itself. Its slope
    // also runs from 0 to 1, so the curve has no corner.
    if (overshootDb < 6.0f)
        return (overshootDb + 6.0f) * (overshootDb + 6.0f) / 24.0f;
    return overshootDb;
}

// The gain a signal below the knee should receive. The first term is the distance from the
// threshold up to -6 dB times the ratio amount, held at 0 for thresholds above -6 dB so that
// make-up cannot turn into attenuation. Threshold -18, ratio 0.75 and Out -3 give 12 x 0.75 - 3 =
// 6 dB.
float makeupDb(const Settings& s)
{
    return std::max(-6.0f - s.thresholdDb, 0.0f) * s.ratioAmount + s.outDb;
}
} // namespace

// A steady level settles on input level + make-up - ratio amount x knee curve.
TEST(CompressorStaticCurve, SteadyLevelGivesTheKneeCurve)
{
    struct Case
    {
        float thresholdDb, ratioAmount, levelDb;
    };
    // Levels are chosen on both sides of each knee boundary and exactly on it, where a wrong
    // comparison or a wrong knee width would show. In the inf:1 case the overshoot is 15 dB and
    // the make-up 14 dB, so the output is -5 + 14 - 15 = -6 dB, which is threshold plus make-up.
    const Case cases[] = {
        { -30.0f, 0.5f, -40.0f },  // below the knee
        { -30.0f, 0.5f, -36.0f },  // knee starts 6 dB below threshold
        { -30.0f, 0.5f, -33.0f },  // inside the knee
        { -30.0f, 0.5f, -30.0f },  // at threshold: 1.5 dB target, 0.75 dB reduction
        { -30.0f, 0.5f, -27.0f },  // inside the knee, above threshold
        { -30.0f, 0.5f, -24.0f },  // knee ends 6 dB above threshold
        { -30.0f, 0.5f, -10.0f },  // straight line above the knee
        { -20.0f, 1.0f, -5.0f },   // inf:1 limits to threshold + make-up
        { -20.0f, 0.75f, -20.0f }, // 4:1 at threshold
        { -6.0f, 0.5f, 0.0f },     // no make-up from -6 dB up
        { 0.0f, 0.5f, 0.0f },
        { -60.0f, 0.25f, -30.0f },
        { -30.0f, 0.0f, -10.0f },  // 1:1 does nothing
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "threshold " << c.thresholdDb << " ratio " << c.ratioAmount << " level " << c.levelDb);
        Settings s;
        s.thresholdDb = c.thresholdDb;
        s.ratioAmount = c.ratioAmount;
        s.attackMs = 0.0f;
        // With a 10 ms release and the fastest attack, the one second of signal below spans about
        // 100 release time constants, so the last sample shows the settled curve and not the
        // approach to it.
        s.releaseMs = 10.0f;
        CompressorEngine engine;
        engine.prepare(48000.0);
        apply(engine, s);

        const float input = dbToGain(c.levelDb);
        Channels signal = constant(2, 48000, input);
        run(engine, signal);

        // For threshold -30, ratio 0.5 and level -33 the overshoot is -3 dB, the target 9 / 24 =
        // 0.375 dB and the reduction 0.1875 dB; with 12 dB of make-up the net gain is 11.8125 dB.
        const float reduction = c.ratioAmount * kneeTarget(c.levelDb - c.thresholdDb);
        // The engine publishes the reduction as zero or a negative number of dB, hence the minus
        // sign.
        EXPECT_NEAR(engine.gainReductionDb.load(), -reduction, 1e-3f);
        EXPECT_NEAR(gainToDb(signal[0].back() / input), makeupDb(s) - reduction, 2e-3f);
        // Equal inputs must leave as exactly equal outputs, so both channels have to receive the
        // same gain through the same arithmetic.
        EXPECT_EQ(signal[0].back(), signal[1].back());
    }
}

// Make-up restores what the ratio takes at -6 dB (from the threshold up to -6 dB), plus Out.
TEST(CompressorMakeup, QuietSignalGetsMakeupPlusOut)
{
    struct Case
    {
        float thresholdDb, ratioAmount, outDb, expectedDb;
    };
    const Case cases[] = {
        { -30.0f, 0.5f, 0.0f, 12.0f },
        { -6.0f, 0.5f, 0.0f, 0.0f },
        { 0.0f, 1.0f, -3.0f, -3.0f },
        { -6.0f, 1.0f, 5.0f, 5.0f },
        { -18.0f, 0.75f, -3.0f, 6.0f },
        { -60.0f, 1.0f, -24.0f, 30.0f },
        { -60.0f, 0.25f, 24.0f, 37.5f },
        { -40.0f, 0.0f, 6.0f, 6.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "threshold " << c.thresholdDb << " ratio " << c.ratioAmount << " out " << c.outDb);
        Settings s;
        s.thresholdDb = c.thresholdDb;
        s.ratioAmount = c.ratioAmount;
        s.outDb = c.outDb;
        // Holds the helper to figures worked out by hand, since the static curve test takes its
        // expected make-up from the same function.
        ASSERT_FLOAT_EQ(makeupDb(s), c.expectedDb);
        CompressorEngine engine;
        engine.prepare(48000.0);
        apply(engine, s);

        // 20 dB below threshold is 14 dB under the start of the knee, so the ratio takes nothing
        // and the measured gain is make-up plus Out alone.
        const float input = dbToGain(c.thresholdDb - 20.0f);
        Channels signal = constant(1, 24000, input);
        run(engine, signal);

        EXPECT_NEAR(gainToDb(signal[0].back() / input), c.expectedDb, 2e-3f);
        EXPECT_NEAR(engine.gainReductionDb.load(), 0.0f, 1e-6f);
    }
}

// 30 dB overshoot at inf:1: the reduction reaches 1 - 1/e of 30 dB after the attack time, holds
// while the last loud sample is in the 1 ms window, then falls to 1/e after the release time.
TEST(CompressorTiming, AttackAndReleaseTimeConstants)
{
    struct Case
    {
        double sampleRate;
        float attackMs, releaseMs;
    };
    const Case cases[] = {
        { 48000.0, 0.0f, 10.0f }, // Attack 0 is 0.1 ms
        { 48000.0, 1.0f, 100.0f },
        { 48000.0, 5.0f, 1000.0f },
        { 48000.0, 10.0f, 50.0f },
        { 44100.0, 0.0f, 20.0f },
        { 96000.0, 2.0f, 200.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.sampleRate << " Hz, attack " << c.attackMs << " release " << c.releaseMs);
        Settings s;
        // With the -10 dB step used below, the overshoot is 30 dB, far above the knee, so the
        // target is a straight 30 dB and inf:1 applies all of it. Inside the knee the approach
        // would not be a plain exponential towards one known value.
        s.thresholdDb = -40.0f;
        s.ratioAmount = 1.0f;
        s.attackMs = c.attackMs;
        s.releaseMs = c.releaseMs;
        CompressorEngine engine;
        engine.prepare(c.sampleRate);
        apply(engine, s);
        // Read after prepare, because the look-ahead depends on the sample rate. The same length
        // serves below as the time the detector holds a peak.
        const int window = engine.lookAheadSamples.load();

        Channels silence = constant(2, (int) (0.25 * c.sampleRate), 0.0f);
        run(engine, silence); // lets the ratio smoother settle

        // Feeds a constant level one sample per call, because the reduction is published as a
        // single value per block and longer blocks would hide the samples between. Processing is
        // in place, so both inputs are written again before each call. The engine keeps its state
        // between calls to this helper, which lets the release start from the settled attack.
        auto stepResponse = [&](float input, int samples) {
            std::vector<float> reduction((size_t) samples);
            float l = input, r = input;
            float* channels[2] = { &l, &r };
            for (int i = 0; i < samples; ++i)
            {
                l = r = input;
                engine.process(channels, 2, 1);
                reduction[(size_t) i] = engine.gainReductionDb.load();
            }
            return reduction;
        };
        // Gives the vector's length when nothing matches. That lies far outside the tolerances
        // used below, so a level that is not reached fails the check.
        auto firstIndexWhere = [](const std::vector<float>& v, auto predicate) {
            return (int) (std::find_if(v.begin(), v.end(), predicate) - v.begin());
        };

        // Repeats the 0.1 ms floor for Attack 0: at 48 kHz that is 4.8 samples. The tolerance
        // below is one sample plus 1 %, since a crossing can only fall on a whole sample.
        const float attackSamples = std::max(c.attackMs, 0.1f) * 0.001f * (float) c.sampleRate;
        // Twenty time constants leave about 30 x e^-20 dB of the step, and the extra 1000 samples
        // keep the shortest attacks running well past the look-ahead window.
        const auto attack = stepResponse(dbToGain(-10.0f), (int) (attackSamples * 20.0f) + 1000);
        // The level sought is -30 x (1 - 1/e), about -18.96 dB. The index counts from 0, so one is
        // added to turn it into a number of elapsed samples.
        const int attackCrossing = firstIndexWhere(attack, [](float gr) { return gr <= -30.0f * (1.0f - std::exp(-1.0f)); });
        EXPECT_NEAR(attackCrossing + 1, attackSamples, 1.0f + 0.01f * attackSamples);
        const float settled = attack.back();
        ASSERT_NEAR(settled, -30.0f, 1e-3f);

        const float releaseSamples = c.releaseMs * 0.001f * (float) c.sampleRate;
        const auto release = stepResponse(0.0f, (int) (releaseSamples * 2.0f) + window);
        // After the input drops to 0, the last loud sample remains in the window for another
        // window - 1 samples. At 48 kHz, indices 0 to 46 must stay at the settled value and index
        // 47 is the first that may move.
        for (int i = 0; i < window - 1; ++i)
            ASSERT_NEAR(release[(size_t) i], settled, 1e-4f) << "released before the window emptied, sample " << i;
        // The first step of an exponential release is about 30 / releaseSamples dB; half of that
        // is enough to prove the release begins on this very sample. For 100 ms at 48 kHz the step
        // is about 0.00625 dB and the limit 0.003125 dB.
        EXPECT_GT(release[(size_t) window - 1] - settled, 0.5f * 30.0f / releaseSamples);
        const int releaseCrossing = firstIndexWhere(release, [](float gr) { return gr >= -30.0f * std::exp(-1.0f); });
        // The hold is subtracted so that only decaying samples count: a crossing at index window -
        // 1 would be one sample of release.
        EXPECT_NEAR(releaseCrossing + 1 - (window - 1), releaseSamples, 1.0f + 0.01f * releaseSamples);
    }
}

// Hosts are told a whole number of samples, so rates such as 44100, with 44.1 samples per
// millisecond, must drop the fraction.
TEST(CompressorLookAhead, LatencyIsOneMillisecondRoundedDown)
{
    const std::pair<double, int> cases[] = {
        { 22050.0, 22 }, { 44100.0, 44 }, { 48000.0, 48 }, { 88200.0, 88 },
        { 96000.0, 96 }, { 176400.0, 176 }, { 192000.0, 192 },
    };
    for (const auto& [rate, samples] : cases)
    {
        CompressorEngine engine;
        engine.prepare(rate);
        EXPECT_EQ(engine.lookAheadSamples.load(), samples) << rate << " Hz";
    }
    CompressorEngine constructed; // prepared for 44.1 kHz
    EXPECT_EQ(constructed.lookAheadSamples.load(), 44);
}

// Effect off and Mix 0 give the input delayed by exactly the reported latency; the wet signal
// is delayed by the same amount.
TEST(CompressorLookAhead, EveryModeIsDelayedByTheReportedLatency)
{
    enum Mode
    {
        effectOff,
        mixZero,
        wetOnly
    };
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (Mode mode : { effectOff, mixZero, wetOnly })
            for (int numChannels : { 1, 2 })
            {
                SCOPED_TRACE(testing::Message() << rate << " Hz, mode " << mode << ", channels " << numChannels);
                CompressorEngine engine;
                engine.prepare(rate);
                Settings s;
                s.effectOff = mode == effectOff;
                s.mix = mode == mixZero ? 0.0f : 1.0f;
                apply(engine, s);
                const int latency = engine.lookAheadSamples.load();

                Channels input = noise(numChannels, 4 * latency + 3000, 0.5f, 11);
                // The wet signal is changed by gain, so it cannot be compared sample by sample. A
                // single impulse in silence marks the delay instead; at -60 dB it lies well below
                // the default threshold's knee.
                if (mode == wetOnly)
                {
                    input = constant(numChannels, 2 * latency + 100, 0.0f);
                    for (auto& ch : input)
                        ch[0] = 1e-3f;
                }
                Channels output = input;
                // Uneven blocks, from one sample up to more than the whole look-ahead, so that the
                // delay cannot depend on where a block ends.
                run(engine, output, { 1, 17, 64, 333, 1024 });

                for (size_t ch = 0; ch < output.size(); ++ch)
                {
                    if (mode == wetOnly)
                    {
                        // Everything before the impulse must be exactly 0, as any nonzero residue
                        // would be taken for the first sound.
                        const auto firstSound = std::find_if(output[ch].begin(), output[ch].end(), [](float x) { return x != 0.0f; });
                        EXPECT_EQ(firstSound - output[ch].begin(), latency);
                        continue;
                    }
                    for (size_t i = 0; i < output[ch].size(); ++i)
                    {
                        // The line starts out silent, so the first latency samples are 0. The
                        // comparison is exact: neither dry route may rescale or filter a sample.
                        const float expected = i < (size_t) latency ? 0.0f : input[ch][i - (size_t) latency];
                        ASSERT_EQ(output[ch][i], expected) << "channel " << ch << " sample " << i;
                    }
                }
            }
}

// Switching the effect on and off at Mix 0 never moves or alters the signal, also on a mono bus,
// where the switched-off path feeds one line only.
TEST(CompressorLookAhead, BypassStaysAlignedAcrossSwitching)
{
    for (int numChannels : { 1, 2 })
    {
        SCOPED_TRACE(testing::Message() << "channels " << numChannels);
        CompressorEngine engine;
        engine.prepare(48000.0);
        Settings s;
        s.mix = 0.0f;
        apply(engine, s);
        const int latency = engine.lookAheadSamples.load();

        const int blockSize = 100;
        const Channels input = noise(numChannels, 60 * blockSize, 0.5f, 5);
        Channels output = input;
        std::vector<float*> pointers((size_t) numChannels);
        for (int block = 0; block < 60; ++block)
        {
            // Set between blocks, which is why this test calls process itself. At 48 kHz the first
            // switch comes at sample 300, and outputs 300 to 347 then come from inputs 252 to 299,
            // stored while the effect was still on. If the two paths did not share the line's
            // contents and position, these samples would be lost or shifted.
            engine.effectOff = (block / 3) % 2 == 1; // three blocks on, three off
            for (int ch = 0; ch < numChannels; ++ch)
                pointers[(size_t) ch] = output[(size_t) ch].data() + block * blockSize;
            engine.process(pointers.data(), numChannels, blockSize);
        }
        for (int ch = 0; ch < numChannels; ++ch)
            for (size_t i = (size_t) latency; i < input[0].size(); ++i)
                ASSERT_EQ(output[(size_t) ch][i], input[(size_t) ch][i - (size_t) latency]) << "channel " << ch << " sample " << i;
    }
}

// Runs three stages on one engine: a loud passage that proves reduction and meters were active, a
// passage with the effect off, and a return to silence. The first stage matters because the later
// checks for zero would mean nothing on an engine that had not moved.
TEST(CompressorEffectOff, PublishesNoReductionRaisesNoMeterAndRestartsTheDetector)
{
    CompressorEngine engine;
    engine.prepare(48000.0);
    Settings s;
    s.mix = 0.0f; // the detector, reduction and meters run at Mix 0 too
    apply(engine, s);
    Channels loud = noise(2, 9600, 0.5f, 3);
    run(engine, loud);
    EXPECT_LT(engine.gainReductionDb.load(), -5.0f);
    EXPECT_GT(engine.inputPeakLeft.load(), 1.0f);
    EXPECT_GT(engine.outputPeakRight.load(), 1.0f);

    // The meters still hold the loud passage's peaks. Zeroing them makes any raise by the
    // switched-off path visible as a nonzero value.
    for (auto* peak : { &engine.inputPeakLeft, &engine.inputPeakRight, &engine.outputPeakLeft, &engine.outputPeakRight })
        peak->store(0.0f);
    engine.effectOff = true;
    Channels more = noise(2, 2048, 0.5f, 4);
    run(engine, more);
    EXPECT_EQ(engine.gainReductionDb.load(), 0.0f);
    for (auto* peak : { &engine.inputPeakLeft, &engine.inputPeakRight, &engine.outputPeakLeft, &engine.outputPeakRight })
        EXPECT_EQ(peak->load(), 0.0f);

    // Switching on clears the detector and the envelope: silence then shows no reduction at once,
    // where a compressor left on would still be releasing from the loud passage.
    engine.effectOff = false;
    // 32 samples are less than 1 % of the default 100 ms release (4800 samples), so an envelope
    // kept from the loud passage could not have decayed to within 0.001 dB here.
    Channels silence = constant(2, 32, 0.0f);
    run(engine, silence);
    EXPECT_NEAR(engine.gainReductionDb.load(), 0.0f, 1e-3f);
}

// A NaN or infinite input sample is ignored by the detector: after it has left the look-ahead
// line the output is exactly what the same input with a 0 in its place gives.
TEST(CompressorBadInput, NonFiniteSamplesDoNotLatch)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float bad;
        int numChannels;
        bool bothChannels;
        int burst;
        float mix;
    };
    // The bursts of 300 samples are longer than the 48-sample look-ahead, so at some point the
    // whole detector window holds nothing but bad values.
    const Case cases[] = {
        { nan, 2, false, 1, 1.0f }, { inf, 2, false, 1, 1.0f }, { -inf, 2, false, 1, 0.5f },
        { nan, 2, true, 300, 1.0f }, { inf, 2, true, 1, 0.0f }, { nan, 1, false, 1, 1.0f },
        { inf, 1, false, 300, 0.5f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "value " << c.bad << " channels " << c.numChannels << " both " << c.bothChannels
                                        << " burst " << c.burst << " mix " << c.mix);
        Settings s;
        s.mix = c.mix;
        // Twins with the same settings and the same noise, differing only in the burst. Any later
        // difference between them must come from state the bad samples left behind.
        CompressorEngine withBad, withZero;
        for (auto* e : { &withBad, &withZero })
        {
            e->prepare(48000.0);
            apply(*e, s);
        }
        const int latency = withBad.lookAheadSamples.load();

        const int first = 20000;
        Channels bad = noise(c.numChannels, 48000, 0.3f, 9);
        Channels zero = bad;
        for (int i = first; i < first + c.burst; ++i)
            for (int ch = 0; ch < (c.bothChannels ? c.numChannels : 1); ++ch)
            {
                bad[(size_t) ch][(size_t) i] = c.bad;
                zero[(size_t) ch][(size_t) i] = 0.0f;
            }
        run(withBad, bad);
        run(withZero, zero);

        EXPECT_TRUE(std::isfinite(withBad.gainReductionDb.load()));
        EXPECT_EQ(withBad.gainReductionDb.load(), withZero.gainReductionDb.load());
        for (int ch = 0; ch < c.numChannels; ++ch)
            for (size_t i = 0; i < bad[0].size(); ++i)
            {
                // These outputs carry the bad sample itself out of the delay line, from index
                // 20048 on at 48 kHz, so they are skipped. When only channel 0 is bad, channel 1
                // is compared throughout, because the shared detector must not pass the damage on
                // to it.
                const bool heldBadSample = i >= (size_t) (first + latency) && i < (size_t) (first + latency + c.burst)
                                           && (ch == 0 || c.bothChannels);
                if (heldBadSample)
                    continue;
                ASSERT_EQ(bad[(size_t) ch][i], zero[(size_t) ch][i]) << "channel " << ch << " sample " << i;
            }
    }
}

// Calls with a null channel array or a zero or negative count must return without touching the
// audio or the engine's state. The second engine skips these calls; equal output afterwards shows
// that they advanced no delay line, smoother or envelope.
TEST(CompressorBadInput, EmptyAndOddBlocksAreHandled)
{
    CompressorEngine engine, untouched;
    for (auto* e : { &engine, &untouched })
    {
        e->prepare(48000.0);
        apply(*e, Settings {});
    }
    float l[16] = {}, r[16] = {};
    float* channels[2] = { l, r };
    engine.process(nullptr, 2, 16);
    engine.process(channels, 0, 16);
    engine.process(channels, -1, 16);
    engine.process(channels, 2, 0);
    engine.process(channels, 2, -5);

    Channels a = noise(2, 4000, 0.3f, 1), b = a;
    run(engine, a, { 256 });
    run(untouched, b, { 256 });
    EXPECT_EQ(a, b);
    EXPECT_EQ(engine.gainReductionDb.load(), untouched.gainReductionDb.load());
}

// A buffer of more than two channels is compressed as mono on channel 0, on and off alike;
// the further channels are left as they are.
TEST(CompressorBadInput, ExtraChannelsAreLeftAlone)
{
    for (bool off : { false, true })
    {
        SCOPED_TRACE(off ? "effect off" : "effect on");
        CompressorEngine wide, mono;
        Settings s;
        s.effectOff = off;
        for (auto* e : { &wide, &mono })
        {
            e->prepare(44100.0);
            apply(*e, s);
        }
        const Channels input = noise(3, 3000, 0.4f, 2);
        Channels wideOut = input;
        // The expected result: the same first channel sent through an engine as a real mono
        // signal.
        Channels monoOut { input[0] };
        run(wide, wideOut, { 300 });
        run(mono, monoOut, { 300 });
        EXPECT_EQ(wideOut[0], monoOut[0]);
        EXPECT_EQ(wideOut[1], input[1]);
        EXPECT_EQ(wideOut[2], input[2]);
    }
}

// The engine against the plain per-sample formulas, and sample for sample against its previous
// implementation: changing settings, signals, block sizes, switching and a sample-rate change,
// mono and stereo.
TEST(CompressorVersusFormulas, OutputGainReductionAndMetersMatch)
{
    for (int numChannels : { 1, 2 })
        for (double rate : { 44100.0, 48000.0, 96000.0 })
        {
            SCOPED_TRACE(testing::Message() << rate << " Hz, channels " << numChannels);
            CompressorEngine engine;
            ReferenceCompressor reference;
            PreviousCompressorEngine previous;
            engine.prepare(rate);
            reference.prepare(rate);
            previous.prepare(rate);
            // A fixed seed for each combination makes a failing block reproducible, while rates
            // and channel counts still get different sequences.
            std::mt19937 rng(42 + (unsigned) rate + (unsigned) numChannels);
            auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };

            Settings s;
            float decay = 1.0f;
            int kind = 0;
            for (int block = 0; block < 600; ++block)
            {
                // The 600 blocks give 24 sets of parameters. They change while audio is running
                // and without a reset, so smoothers and envelopes are compared in mid-transition
                // too.
                if (block % 25 == 0)
                {
                    s.attackMs = block % 100 == 0 ? 0.0f : uniform(0.0f, 10.0f);
                    s.releaseMs = uniform(10.0f, 1000.0f);
                    s.thresholdDb = std::round(uniform(-60.0f, 0.0f) * 2.0f) * 0.5f;
                    // The end points 0 and 1 are listed on their own because a continuous draw
                    // would hardly ever hit them exactly; half of the picks land on one of them.
                    const float ratios[] = { 0.0f, 1.0f, uniform(0.0f, 1.0f), uniform(0.0f, 1.0f) };
                    s.ratioAmount = ratios[rng() % 4];
                    // Whole percentages of Choke mapped to dB: 0 % gives 12, 50 % gives 3 and 100
                    // % gives -6.
                    s.chokeDb = std::round(uniform(0.0f, 100.0f)) * -0.18f + 12.0f;
                    s.outDb = uniform(-24.0f, 24.0f);
                    const float mixes[] = { 0.0f, 1.0f, uniform(0.0f, 1.0f) };
                    s.mix = mixes[rng() % 3];
                    s.effectOff = rng() % 6 == 0;
                    kind = (int) (rng() % 4);
                    decay = 1.0f;
                    apply(engine, s);
                    apply(reference, s);
                    apply(previous, s);
                }
                // A new rate on a running engine, always different from the old one: 48 kHz goes
                // to 96 kHz and the others go to 48 kHz. All three are prepared at the same block,
                // so what each one keeps or clears has to agree.
                if (block == 300)
                {
                    const double newRate = rate == 48000.0 ? 96000.0 : 48000.0;
                    engine.prepare(newRate);
                    reference.prepare(newRate);
                    previous.prepare(newRate);
                }

                // Lengths from 1 to 700 fall on both sides of the look-ahead, which is 44 to 96
                // samples at these rates.
                const int n = 1 + (int) (rng() % 700);
                Channels in((size_t) numChannels, std::vector<float>((size_t) n));
                const float level = dbToGain(uniform(-70.0f, 6.0f));
                std::normal_distribution<float> gauss(0.0f, level);
                for (int i = 0; i < n; ++i)
                {
                    decay *= 0.9995f;
                    for (auto& ch : in)
                    {
                        switch (kind)
                        {
                            case 0: ch[(size_t) i] = gauss(rng); break;
                            // The right channel is smaller and negative, so the detector has to
                            // use magnitudes and the louder channel. Over 25 blocks of about 350
                            // samples the decay reaches roughly e^-4.4, taking 0.8 down to about
                            // 0.01.
                            case 1: ch[(size_t) i] = (&ch == &in[0] ? 0.8f : -0.6f) * decay; break; // falling peak
                            case 2: ch[(size_t) i] = 0.0f; break;
                            default: ch[(size_t) i] = level; break;
                        }
                    }
                }
                Channels engineOut = in, referenceOut = in, previousOut = in;
                run(engine, engineOut, { n });
                run(reference, referenceOut, { n });
                run(previous, previousOut, { n });
                // Bit-exact against the previous engine, whereas the reference below is allowed
                // rounding differences because its arithmetic may be ordered differently.
                ASSERT_EQ(engineOut, previousOut) << "block " << block;
                ASSERT_EQ(engine.gainReductionDb.load(), previous.gainReductionDb.load()) << "block " << block;
                ASSERT_EQ(engine.outputPeakLeft.load(), previous.outputPeakLeft.load()) << "block " << block;
                ASSERT_EQ(engine.outputPeakRight.load(), previous.outputPeakRight.load()) << "block " << block;

                for (int ch = 0; ch < numChannels; ++ch)
                    for (int i = 0; i < n; ++i)
                    {
                        const float expected = referenceOut[(size_t) ch][(size_t) i];
                        // The tolerance is absolute up to a magnitude of 1 and relative above it,
                        // since the make-up and Out gains can lift samples far beyond full scale.
                        ASSERT_NEAR(engineOut[(size_t) ch][(size_t) i], expected, 1e-6f * std::max(1.0f, std::fabs(expected)))
                            << "block " << block << " channel " << ch << " sample " << i << " attack " << s.attackMs
                            << " release " << s.releaseMs << " threshold " << s.thresholdDb << " ratio " << s.ratioAmount
                            << " choke " << s.chokeDb << " out " << s.outDb << " mix " << s.mix << " kind " << kind
                            << " env " << reference.envelopeDb << " gr " << reference.gainReductionDb;
                    }
                const float gr = reference.gainReductionDb;
                ASSERT_NEAR(engine.gainReductionDb.load(), gr, 1e-5f + 1e-6f * std::fabs(gr)) << "block " << block;
                // Exact, because an input peak is only the largest magnitude seen and involves no
                // rounding. This test does not clear the meters, so running maxima are compared.
                ASSERT_EQ(engine.inputPeakLeft.load(), reference.inputPeakLeft);
                ASSERT_EQ(engine.inputPeakRight.load(), reference.inputPeakRight);
                ASSERT_NEAR(engine.outputPeakLeft.load(), reference.outputPeakLeft, 1e-6f * std::max(1.0f, reference.outputPeakLeft));
                ASSERT_NEAR(engine.outputPeakRight.load(), reference.outputPeakRight, 1e-6f * std::max(1.0f, reference.outputPeakRight));
            }
        }
}
