// The chorus engine as the processor drives it: parameter copies stored between blocks,
// process() on the host's buffer in place.

#include "plugins/chorus/engine/ChorusEngine.h"
#include "tests/engine/chorus/ChorusReference.h"
#include "tests/engine/chorus/previous/PreviousChorusEngine.h"
#include "tests/support/EngineTestRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace
{
using engine_rig::expectSameBits;
using engine_rig::kInf;
using engine_rig::kNaN;
using engine_rig::sameBits;

struct Settings
{
    float timeMs;
    float rateHz;
    float depth;
    float feedback;
    float mix;
    bool stereo;
};

template <typename Engine>
void apply(Engine& e, const Settings& s)
{
    e.timeMs = s.timeMs;
    e.rateHz = s.rateHz;
    e.depth = s.depth;
    e.feedback = s.feedback;
    e.mix = s.mix;
    e.stereo = s.stereo;
}

void apply(ChorusReference& r, const Settings& s)
{
    r.timeMs = s.timeMs;
    r.rateHz = s.rateHz;
    r.depth = s.depth;
    r.feedback = s.feedback;
    r.mix = s.mix;
    r.stereo = s.stereo;
}

// Deterministic test signal: noise plus a sine, different per channel.
struct Signal
{
    uint32_t seed = 12345u;
    double phase = 0.0;

    float noise() { return engine_rig::lcgNoise(seed); }

    void fill(std::vector<float>& l, std::vector<float>& r, float gain = 0.5f)
    {
        for (size_t i = 0; i < l.size(); ++i)
        {
            phase += 0.031;
            l[i] = gain * (0.5f * noise() + 0.5f * static_cast<float>(std::sin(phase)));
            r[i] = gain * (0.5f * noise() + 0.5f * static_cast<float>(std::cos(phase * 0.7)));
        }
    }
};

using Block = engine_rig::StereoBlock;

void runSilence(ChorusEngine& e, double seconds, float fs)
{
    engine_rig::runSilence(e, static_cast<int>(seconds * fs / 512.0) * 512, 512);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Construction and prepare

TEST(ChorusEngine, ConstructionStartValuesAndDelayLines)
{
    ChorusEngine e;
    EXPECT_EQ(e.timeMs.load(), 3.7f);
    EXPECT_EQ(e.rateHz.load(), 0.625f);
    EXPECT_EQ(e.depth.load(), 0.00667f);
    EXPECT_EQ(e.feedback.load(), 0.0f);
    EXPECT_EQ(e.mix.load(), 0.005f);
    EXPECT_FALSE(e.effectOff.load());
    EXPECT_TRUE(e.stereo.load());
    EXPECT_EQ(e.ledValue.load(), 0.0f);
    EXPECT_FALSE(e.wasOff);
    EXPECT_EQ(e.numInputChannels, 2);
    EXPECT_EQ(e.numOutputChannels, 2);
    EXPECT_EQ(e.lfo.phase, 0.0f);
    for (const auto& line : e.delayLine)
        EXPECT_EQ(line.size, 4096); // prepared for 44100 Hz
}

struct RateCase
{
    double fs;
    int delaySize;
};

class ChorusPrepare : public ::testing::TestWithParam<RateCase>
{
};

TEST_P(ChorusPrepare, SizesDelayLinesRestartsSmoothersAndKeepsTheRest)
{
    const auto& c = GetParam();
    ChorusEngine e;
    apply(e, { 12.0f, 3.0f, 0.7f, 0.6f, 0.9f, true });
    Block b(4096);
    Signal().fill(b.left, b.right);
    e.process(b.ptrs, 2, b.size());

    const float phase = e.lfo.phase;
    const float fb0 = e.feedbackSample[0], fb1 = e.feedbackSample[1];
    const float peak = e.inputPeakLeft.load();
    ASSERT_NE(fb0, 0.0f);
    ASSERT_GT(peak, 0.0f);

    e.prepare(c.fs);
    for (const auto& line : e.delayLine)
    {
        EXPECT_EQ(line.size, c.delaySize);
        EXPECT_EQ(line.writeIndex, 0);
        for (float v : line.buffer)
            ASSERT_EQ(v, 0.0f);
    }
    EXPECT_EQ(e.delaySmoother[0].value, 0.0f);
    EXPECT_EQ(e.delaySmoother[1].value, 0.0f);
    EXPECT_EQ(e.mixSmoother.value, 0.0f);
    EXPECT_EQ(e.inputBandLimit[1].s1, 0.0f);
    EXPECT_EQ(e.deEmphasis[0].lowPass.state, 0.0f);
    EXPECT_EQ(e.lfo.inverseSampleRate, 1.0f / static_cast<float>(c.fs));
    // Carried across a prepare:
    EXPECT_EQ(e.lfo.phase, phase);
    EXPECT_EQ(e.feedbackSample[0], fb0);
    EXPECT_EQ(e.feedbackSample[1], fb1);
    EXPECT_EQ(e.inputPeakLeft.load(), peak);
    EXPECT_EQ(e.timeMs.load(), 12.0f);
    EXPECT_EQ(e.mix.load(), 0.9f);
}

INSTANTIATE_TEST_SUITE_P(Rates, ChorusPrepare,
                         ::testing::Values(RateCase { 22050.0, 2048 }, RateCase { 44100.0, 4096 }, RateCase { 48000.0, 4096 },
                                           RateCase { 96000.0, 8192 }, RateCase { 192000.0, 16384 }));

// ---------------------------------------------------------------------------------------------
// Bit-exact against the plain scalar model, across settings, rates, block sizes and layouts

struct MatchCase
{
    const char* name;
    float fs;
    Settings first;
    Settings second; // switched to half-way through
};

struct Layout
{
    const char* name;
    int numChannels;
    int numInputChannels;
};

void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }
void PrintTo(const Layout& l, std::ostream* os) { *os << l.name; }

class ChorusMatchesReference : public ::testing::TestWithParam<std::tuple<MatchCase, Layout>>
{
};

TEST_P(ChorusMatchesReference, OutputLedAndPeaksBitForBit)
{
    const auto& [c, layout] = GetParam();
    ChorusEngine engine;
    ChorusReference reference;
    PreviousChorusEngine previous; // the engine before its register-fed short-delay path
    engine.numInputChannels = layout.numInputChannels;
    reference.numInputChannels = layout.numInputChannels;
    previous.numInputChannels = layout.numInputChannels;
    engine.prepare(c.fs);
    reference.prepare(c.fs);
    previous.prepare(c.fs);
    apply(engine, c.first);
    apply(reference, c.first);
    apply(previous, c.first);

    Signal signal;
    const int blockSizes[] = { 1, 63, 512, 7, 256, 1000, 2, 128 };
    int processed = 0;
    for (int n = 0; processed < static_cast<int>(c.fs * 0.6f); ++n)
    {
        if (processed > static_cast<int>(c.fs * 0.3f))
        {
            apply(engine, c.second);
            apply(reference, c.second);
            apply(previous, c.second);
        }
        Block in(blockSizes[n % 8]);
        signal.fill(in.left, in.right);
        Block a(in), b(in), p(in);
        engine.process(a.ptrs, layout.numChannels, a.size());
        reference.process(b.ptrs, layout.numChannels, b.size());
        previous.process(p.ptrs, layout.numChannels, p.size());
        processed += in.size();

        const std::string where = std::string(c.name) + "/" + layout.name + " block " + std::to_string(n);
        expectSameBits(a.left, b.left, where + " ch0");
        expectSameBits(a.right, b.right, where + " ch1");
        expectSameBits(a.left, p.left, where + " ch0 previous");
        expectSameBits(a.right, p.right, where + " ch1 previous");
        ASSERT_TRUE(sameBits(engine.ledValue.load(), reference.ledValue)) << where;
        ASSERT_EQ(engine.inputPeakLeft.load(), reference.peaks[0]) << where;
        ASSERT_EQ(engine.inputPeakRight.load(), reference.peaks[1]) << where;
        ASSERT_EQ(engine.outputPeakLeft.load(), reference.peaks[2]) << where;
        ASSERT_EQ(engine.outputPeakRight.load(), reference.peaks[3]) << where;
        if (n % 5 == 4) // the editor reads and zeroes the meters now and then
        {
            engine.inputPeakLeft = engine.inputPeakRight = engine.outputPeakLeft = engine.outputPeakRight = 0.0f;
            std::fill(std::begin(reference.peaks), std::end(reference.peaks), 0.0f);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ChorusMatchesReference,
    ::testing::Combine(
        ::testing::Values(
            MatchCase { "defaults", 44100.0f, { 2.96f, 0.41f, 0.6f, 0.0f, 0.5f, true }, { 2.96f, 0.41f, 0.6f, 0.0f, 0.3f, true } },
            MatchCase { "worstCase", 44100.0f, { 25.0f, 10.0f, 1.0f, 1.0f, 1.0f, true }, { 25.0f, 10.0f, 1.0f, -1.0f, 1.0f, true } },
            MatchCase { "negativeFeedback48k", 48000.0f, { 10.0f, 2.0f, 0.5f, -1.0f, 0.7f, true }, { 4.0f, 0.0f, 0.5f, -0.5f, 0.7f, false } },
            MatchCase { "stereoOff96k", 96000.0f, { 5.0f, 1.0f, 0.8f, 0.5f, 0.5f, false }, { 20.0f, 6.0f, 1.0f, 0.9f, 0.4f, true } },
            MatchCase { "timeZero", 44100.0f, { 0.0f, 3.0f, 1.0f, 0.6f, 1.0f, true }, { 0.5f, 3.0f, 1.0f, 0.6f, 1.0f, true } },
            MatchCase { "lowRate22k", 22050.0f, { 25.0f, 0.05f, 0.3f, 0.2f, 0.6f, true }, { 1.0f, 9.0f, 0.0f, 0.2f, 0.0f, true } },
            // Delays of a few samples, and a rate at which the longest delay fills the ring to
            // two samples short of its size.
            MatchCase { "fewSampleDelays", 48000.0f, { 0.13f, 3.0f, 0.5f, 0.9f, 0.8f, true }, { 0.1f, 7.0f, 1.0f, -0.9f, 0.8f, false } },
            // Without feedback, at no delay and a few samples, and feedback switched off in flight.
            MatchCase { "timeZeroNoFeedback", 44100.0f, { 0.0f, 3.0f, 1.0f, 0.0f, 1.0f, true }, { 0.05f, 3.0f, 0.6f, 0.0f, 0.8f, true } },
            MatchCase { "feedbackSwitchedOff", 48000.0f, { 0.1f, 2.0f, 1.0f, 0.9f, 1.0f, true }, { 0.1f, 2.0f, 1.0f, 0.0f, 1.0f, true } },
            MatchCase { "threeToFiveSamples", 48000.0f, { 0.083f, 1.0f, 0.2f, 0.7f, 0.8f, true }, { 0.1f, 1.0f, 0.1f, 0.0f, 0.8f, false } },
            // Full depth with the sweep held at its trough keeps the left voice at no delay and the
            // right at twice Time; then both sweep between no delay and two samples.
            MatchCase { "heldTroughThenUnderTwoSamples", 48000.0f, { 2.0f, 0.0f, 1.0f, 0.8f, 0.9f, true }, { 0.02f, 10.0f, 1.0f, -0.7f, 0.9f, true } },
            MatchCase { "fullRing40920", 40920.0f, { 25.0f, 10.0f, 1.0f, 0.7f, 0.9f, true }, { 25.0f, 0.0f, 1.0f, 0.7f, 0.9f, true } },
            // Beyond the 25 ms the parameter allows, reads wrap round the ring as masking defines.
            MatchCase { "timeBeyondRange", 44100.0f, { 60.0f, 0.0f, 1.0f, 0.5f, 1.0f, true }, { 60.0f, 2.0f, 1.0f, 0.5f, 1.0f, true } }),
        ::testing::Values(Layout { "stereo", 2, 2 }, Layout { "monoBuffer", 1, 1 }, Layout { "oneInTwoOut", 2, 1 })),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

// Runs the engine and the model side by side in blocks of 512 at 48 kHz.
void expectMatchesReferenceFor(const Settings& s, int blocks, const std::string& what)
{
    ChorusEngine engine;
    ChorusReference reference;
    engine.prepare(48000.0);
    reference.prepare(48000.0f);
    apply(engine, s);
    apply(reference, s);
    Signal signal;
    for (int n = 0; n < blocks; ++n)
    {
        Block in(512);
        signal.fill(in.left, in.right);
        Block a(in), b(in);
        engine.process(a.ptrs, 2, a.size());
        reference.process(b.ptrs, 2, b.size());
        const std::string where = what + " block " + std::to_string(n);
        expectSameBits(a.left, b.left, where + " left");
        expectSameBits(a.right, b.right, where + " right");
        ASSERT_EQ(engine.outputPeakLeft.load(), reference.peaks[2]) << where;
    }
}

// At Time 0 with feedback a read is, in all but a few samples, the sample just written; seconds
// of it take in the rare samples where it is not, which the engine must get right as well.
TEST(ChorusEngine, TimeZeroWithFeedbackStaysBitExactOverSeconds)
{
    for (float feedback : { 1.0f, -0.6f })
        expectMatchesReferenceFor({ 0.0f, 3.0f, 1.0f, feedback, 0.8f, true }, 4 * 48000 / 512,
                                  "feedback " + std::to_string(feedback));
}

// A depth beyond full, set on the engine directly (the parameter stops at 100 %), sweeps the
// delay below zero: such chunks must not take a path that writes a chunk before reading it, or
// they read slots already overwritten.
TEST(ChorusEngine, DepthBeyondFullSweepsBelowZeroLikeTheModel)
{
    for (float timeMs : { 0.05f, 1.0f, 5.0f })
        expectMatchesReferenceFor({ timeMs, 4.0f, 1.5f, 0.0f, 1.0f, true }, 48000 / 512,
                                  "Time " + std::to_string(timeMs));
}

// A minute-long silent tail must neither drift from the model nor decay into subnormal numbers
// (which are very slow where the host has not set flush-to-zero).
TEST(ChorusEngine, SilentTailStaysBitExactAndNeverSubnormal)
{
    const Settings s { 25.0f, 3.0f, 1.0f, 0.9f, 1.0f, true };
    ChorusEngine engine;
    ChorusReference reference;
    apply(engine, s);
    apply(reference, s);
    Signal signal;
    Block burst(4410);
    signal.fill(burst.left, burst.right, 1.0f);
    Block a(burst), b(burst);
    engine.process(a.ptrs, 2, a.size());
    reference.process(b.ptrs, 2, b.size());

    auto normalOrZero = [](float v) { return std::fpclassify(v) != FP_SUBNORMAL; };
    for (int n = 0; n < 20 * 44100 / 512; ++n)
    {
        Block x(512), y(512);
        engine.process(x.ptrs, 2, 512);
        reference.process(y.ptrs, 2, 512);
        expectSameBits(x.left, y.left, "left block " + std::to_string(n));
        expectSameBits(x.right, y.right, "right block " + std::to_string(n));
        for (size_t i = 0; i < 512; ++i)
            ASSERT_TRUE(normalOrZero(x.left[i]) && normalOrZero(x.right[i])) << n << "/" << i;
    }
    for (int c = 0; c < 2; ++c)
    {
        const float states[] = { engine.preEmphasis[c].lowPass.state, engine.inputHighPass[c].state,
                                 engine.inputBandLimit[c].s1,        engine.inputBandLimit[c].s2,
                                 engine.outputHighPass[c].state,     engine.outputBandLimit[c].s1,
                                 engine.outputBandLimit[c].s2,       engine.feedbackHighPass[c].state,
                                 engine.deEmphasis[c].lowPass.state, engine.feedbackSample[c],
                                 engine.delaySmoother[c].value };
        for (float v : states)
            EXPECT_TRUE(normalOrZero(v)) << "channel " << c << ": " << v;
        for (float v : engine.delayLine[c].buffer)
            ASSERT_TRUE(normalOrZero(v)) << v;
    }
}

// ---------------------------------------------------------------------------------------------
// Effect off and on

TEST(ChorusEngine, EffectOffPassesAudioBitForBitAndFreezesEverything)
{
    ChorusEngine e;
    apply(e, { 25.0f, 10.0f, 1.0f, 1.0f, 1.0f, true });
    Signal signal;
    Block warm(2048);
    signal.fill(warm.left, warm.right);
    e.process(warm.ptrs, 2, warm.size());

    e.inputPeakLeft = 0.125f;
    e.inputPeakRight = 0.0f;
    e.outputPeakLeft = 0.25f;
    e.outputPeakRight = 0.0f;
    const float led = e.ledValue.load();
    const float phase = e.lfo.phase;
    const int writeIndex = e.delayLine[0].writeIndex;
    const float state = e.inputBandLimit[0].s1;
    const float fb = e.feedbackSample[1];

    e.effectOff = true;
    for (int n = 0; n < 4; ++n)
    {
        Block in(512);
        signal.fill(in.left, in.right, 4.0f);
        in.left[7] = kNaN;
        Block out(in);
        e.process(out.ptrs, 2, out.size());
        expectSameBits(out.left, in.left, "left");
        expectSameBits(out.right, in.right, "right");
    }
    EXPECT_EQ(e.inputPeakLeft.load(), 0.125f);
    EXPECT_EQ(e.inputPeakRight.load(), 0.0f);
    EXPECT_EQ(e.outputPeakLeft.load(), 0.25f);
    EXPECT_EQ(e.outputPeakRight.load(), 0.0f);
    EXPECT_EQ(e.ledValue.load(), led);
    EXPECT_EQ(e.lfo.phase, phase);
    EXPECT_EQ(e.delayLine[0].writeIndex, writeIndex);
    EXPECT_EQ(e.inputBandLimit[0].s1, state);
    EXPECT_EQ(e.feedbackSample[1], fb);
}

TEST(ChorusEngine, SwitchingBackOnStartsFromSilentDelayLines)
{
    // Engine: loud audio, then a bypassed block, then on again. Model: the same audio with the
    // delay lines cleared where the effect came back; every other state resumes.
    const Settings s { 20.0f, 0.5f, 0.2f, 0.8f, 1.0f, true };
    ChorusEngine engine, neverOff;
    ChorusReference reference;
    apply(engine, s);
    apply(neverOff, s);
    apply(reference, s);

    Signal signal;
    Block loud(4096);
    signal.fill(loud.left, loud.right, 1.0f);
    Block a(loud), b(loud), c(loud);
    engine.process(a.ptrs, 2, a.size());
    reference.process(b.ptrs, 2, b.size());
    neverOff.process(c.ptrs, 2, c.size());

    engine.effectOff = true;
    Block bypassed(300);
    signal.fill(bypassed.left, bypassed.right);
    engine.process(bypassed.ptrs, 2, bypassed.size());
    engine.effectOff = false;

    Block silenceA(2048), silenceB(2048), silenceC(2048);
    engine.process(silenceA.ptrs, 2, silenceA.size());
    EXPECT_FALSE(engine.wasOff);
    reference.delayLine[0].clear();
    reference.delayLine[1].clear();
    reference.process(silenceB.ptrs, 2, silenceB.size());
    neverOff.process(silenceC.ptrs, 2, silenceC.size());

    expectSameBits(silenceA.left, silenceB.left, "left");
    expectSameBits(silenceA.right, silenceB.right, "right");

    // Without the switch the delayed audio (20 ms, with feedback) comes back at full level; with it
    // only the short transients of the carried-over filter states remain.
    double cleared = 0.0, delayed = 0.0;
    for (size_t i = 0; i < 2048; ++i)
    {
        cleared += silenceA.left[i] * silenceA.left[i];
        delayed += silenceC.left[i] * silenceC.left[i];
    }
    EXPECT_GT(delayed / 2048, 1e-2);
    EXPECT_LT(cleared, delayed * 0.1);
}

// ---------------------------------------------------------------------------------------------
// Mix, depth, stereo

TEST(ChorusEngine, MixZeroIsBitExactOnceSettled)
{
    ChorusEngine e;
    e.prepare(48000.0);
    apply(e, { 25.0f, 10.0f, 1.0f, 1.0f, 0.5f, true });
    Signal signal;
    Block warm(4800);
    signal.fill(warm.left, warm.right);
    e.process(warm.ptrs, 2, warm.size());

    e.mix = 0.0f;
    for (int n = 0; n < 200; ++n) // two seconds at 48 kHz to settle
    {
        Block in(480);
        signal.fill(in.left, in.right);
        e.process(in.ptrs, 2, in.size());
    }
    for (int n = 0; n < 4; ++n)
    {
        Block in(512);
        signal.fill(in.left, in.right);
        Block out(in);
        e.process(out.ptrs, 2, out.size());
        expectSameBits(out.left, in.left, "left");
        expectSameBits(out.right, in.right, "right");
    }
}

// Depth 0 leaves a constant delay of "Time" on both voices: the impulse response at 10 ms is the
// one at 5 ms shifted by 5 ms, and it does not depend on the LFO.
TEST(ChorusEngine, DepthZeroIsAConstantDelayOfTime)
{
    const float fs = 48000.0f;
    auto impulseResponse = [&](float timeMs, float rateHz, std::vector<float>& right) {
        ChorusEngine e;
        e.prepare(fs);
        apply(e, { timeMs, rateHz, 0.0f, 0.0f, 1.0f, true });
        runSilence(e, 1.0, fs);
        const float expectedDelay = timeMs * 0.001f * fs;
        EXPECT_NEAR(e.delayLine[0].delaySamples, expectedDelay, 0.01f);
        EXPECT_EQ(e.delayLine[0].delaySamples, e.delayLine[1].delaySamples);
        Block b(2048);
        b.left[0] = b.right[0] = 1.0f;
        e.process(b.ptrs, 2, b.size());
        EXPECT_EQ(e.delayLine[0].delaySamples, e.delayLine[1].delaySamples);
        right = b.right;
        return b.left;
    };
    std::vector<float> r5, r10, r5still;
    const auto l5 = impulseResponse(5.0f, 4.0f, r5);
    const auto l10 = impulseResponse(10.0f, 4.0f, r10);
    const auto l5still = impulseResponse(5.0f, 0.0f, r5still);

    float peak = 0.0f;
    for (float v : l5)
        peak = std::max(peak, std::fabs(v));
    ASSERT_GT(peak, 0.05f);
    for (size_t i = 0; i < 1500; ++i)
    {
        ASSERT_NEAR(l10[i + 240], l5[i], peak * 0.01f) << i;
        ASSERT_TRUE(sameBits(l5[i], r5[i])) << i;        // both voices alike
        ASSERT_NEAR(l5still[i], l5[i], 1e-6f) << i;       // the sweep has no effect
    }
    // Nothing arrives before the delay (the wet path is silent until the impulse comes out).
    for (size_t i = 0; i < 235; ++i)
        ASSERT_LT(std::fabs(l5[i]), 1e-6f) << i;
}

TEST(ChorusEngine, StereoMirrorsTheRightSweepAroundTimeAndOffAlignsBothVoices)
{
    const float fs = 44100.0f;
    for (bool stereo : { true, false })
    {
        ChorusEngine e;
        apply(e, { 10.0f, 1.0f, 0.5f, 0.3f, 1.0f, stereo });
        runSilence(e, 1.0, fs);
        const float base = 10.0f * 0.001f * fs;
        Signal signal;
        float largestSpread = 0.0f;
        for (int i = 0; i < 44100; ++i) // one-sample blocks expose every sample's delays
        {
            float l = signal.noise() * 0.5f, r = l;
            float* ptrs[2] = { &l, &r };
            e.process(ptrs, 2, 1);
            const float dl = e.delayLine[0].delaySamples, dr = e.delayLine[1].delaySamples;
            if (stereo)
            {
                ASSERT_NEAR(dl + dr, 2.0f * base, 0.02f) << i;
            }
            else
            {
                ASSERT_EQ(dl, dr) << i;
                ASSERT_TRUE(sameBits(l, r)) << i; // same input, same voices: same output
            }
            largestSpread = std::max(largestSpread, std::fabs(dl - dr));
        }
        if (stereo) // the sweep goes +-depth around Time, so the voices part by up to 2 * depth * Time
        {
            EXPECT_NEAR(largestSpread, 2.0f * 0.5f * base, 0.05f * base);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Channel layouts

TEST(ChorusEngine, MonoBufferCarriesTheAverageOfBothVoicesOnBothMeters)
{
    const Settings s { 8.0f, 2.0f, 0.9f, 0.5f, 0.8f, true };
    ChorusEngine mono, stereo;
    mono.numInputChannels = 1;
    mono.numOutputChannels = 1;
    apply(mono, s);
    apply(stereo, s);
    Signal signal;
    for (int n = 0; n < 20; ++n)
    {
        Block in(441);
        signal.fill(in.left, in.right);
        in.right = in.left; // the stereo engine gets the mono input on both channels
        Block m(in), st(in);
        mono.process(m.ptrs, 1, m.size());
        stereo.process(st.ptrs, 2, st.size());
        for (size_t i = 0; i < in.left.size(); ++i)
        {
            ASSERT_TRUE(sameBits(m.left[i], (st.left[i] + st.right[i]) * 0.5f)) << n << "/" << i;
            ASSERT_TRUE(sameBits(m.right[i], in.right[i])) << "a second channel that was not passed is untouched";
        }
    }
    EXPECT_EQ(mono.outputPeakLeft.load(), mono.outputPeakRight.load());
    EXPECT_GT(mono.outputPeakLeft.load(), 0.0f);
    EXPECT_EQ(mono.inputPeakLeft.load(), mono.inputPeakRight.load());
}

TEST(ChorusEngine, OneInputChannelFeedsBothVoicesAndWritesBothOutputs)
{
    const Settings s { 8.0f, 2.0f, 0.9f, 0.5f, 0.8f, true };
    ChorusEngine oneIn, twoIn;
    oneIn.numInputChannels = 1;
    apply(oneIn, s);
    apply(twoIn, s);
    Signal signal;
    for (int n = 0; n < 20; ++n)
    {
        Block in(441);
        signal.fill(in.left, in.right);
        Block a(in), b(in);
        // Whatever the host left in the unused input channel is ignored.
        std::fill(a.right.begin(), a.right.end(), n == 3 ? kNaN : 0.9f);
        b.right = b.left;
        b.ptrs[1] = b.right.data();
        oneIn.process(a.ptrs, 2, a.size());
        twoIn.process(b.ptrs, 2, b.size());
        expectSameBits(a.left, b.left, "left");
        expectSameBits(a.right, b.right, "right");
    }
    EXPECT_NE(oneIn.outputPeakRight.load(), 0.0f);
}

TEST(ChorusEngine, ZeroChannelsOrZeroSamplesChangeNothing)
{
    ChorusEngine e;
    apply(e, { 25.0f, 10.0f, 1.0f, 1.0f, 1.0f, true });
    Block warm(1000);
    Signal().fill(warm.left, warm.right);
    e.process(warm.ptrs, 2, warm.size());
    const float phase = e.lfo.phase;
    const float led = e.ledValue.load();
    const float smoothed = e.mixSmoother.value;

    Block b(64, 0.5f);
    e.process(nullptr, 0, 64);
    e.process(b.ptrs, 0, 64);
    e.process(b.ptrs, 2, 0);
    e.process(b.ptrs, 1, 0);
    e.process(b.ptrs, 2, -1);
    EXPECT_EQ(e.lfo.phase, phase);
    EXPECT_EQ(e.ledValue.load(), led);
    EXPECT_EQ(e.mixSmoother.value, smoothed);
    for (size_t i = 0; i < 64; ++i)
        ASSERT_TRUE(b.left[i] == 0.5f && b.right[i] == 0.5f);

    // And processing carries on normally afterwards.
    e.process(b.ptrs, 2, 64);
    EXPECT_NE(e.lfo.phase, phase);
}

// ---------------------------------------------------------------------------------------------
// Fade-in after prepare

TEST(ChorusEngine, WetFadesInFromDryAfterPrepare)
{
    ChorusEngine e;
    apply(e, { 10.0f, 1.0f, 0.5f, 0.0f, 1.0f, true });
    runSilence(e, 0.5, 44100.0f);
    ASSERT_GT(e.mixSmoother.value, 0.99f);

    e.prepare(48000.0);
    const float c = e.mixSmoother.coefficient;
    ASSERT_NEAR(c, 6.2831855f / 48000.0f * 25.0f, 1e-7f);

    Signal signal;
    Block in(1);
    signal.fill(in.left, in.right);
    Block out(in);
    e.process(out.ptrs, 2, 1);
    // The first sample after prepare is dry to within the smoother's first step.
    EXPECT_NEAR(out.left[0], in.left[0], 1e-4f);
    EXPECT_NEAR(out.right[0], in.right[0], 1e-4f);

    // Then the mix follows 1 - (1 - c)^n towards the target.
    int n = 1;
    for (int target : { 100, 306, 1000, 3000 })
    {
        Block more(target - n);
        signal.fill(more.left, more.right);
        e.process(more.ptrs, 2, more.size());
        n = target;
        EXPECT_NEAR(e.mixSmoother.value, 1.0 - std::pow(1.0 - c, n), 1e-4) << n;
    }
    // The delays sweep up from zero at the same rate.
    EXPECT_GT(e.delaySmoother[0].value, 0.9f * 0.01f * 0.5f);
}

// ---------------------------------------------------------------------------------------------
// Feedback

struct FeedbackCase
{
    float feedback;
    double gain; // 2m - |m| m
};

class ChorusFeedbackGain : public ::testing::TestWithParam<FeedbackCase>
{
};

// The second pass through the delay (from twice the delay on) scales with the curved feedback gain:
// compared with +100 %, it is 0.75 times as strong at 50 % and inverted at negative settings.
TEST_P(ChorusFeedbackGain, SecondPassScalesWithTheCurvedGain)
{
    const auto& c = GetParam();
    const float fs = 48000.0f;
    auto response = [&](float feedback) {
        ChorusEngine e;
        e.prepare(fs);
        apply(e, { 10.0f, 0.0f, 0.0f, feedback, 1.0f, true });
        runSilence(e, 1.0, fs);
        Block b(1500);
        b.left[0] = b.right[0] = 0.05f; // small: the saturator stays linear
        e.process(b.ptrs, 2, b.size());
        return b.left;
    };
    const auto none = response(0.0f), full = response(1.0f), tested = response(c.feedback);
    double dot = 0.0, norm = 0.0, before = 0.0;
    for (size_t i = 0; i < 1500; ++i)
    {
        const double secondFull = full[i] - none[i];
        const double second = tested[i] - none[i];
        if (i < 950)
            before = std::max(before, std::fabs(second));
        else if (i < 1430) // the third pass starts at three times the delay
        {
            dot += second * secondFull;
            norm += secondFull * secondFull;
        }
    }
    ASSERT_GT(norm, 1e-8);
    EXPECT_LT(before, 1e-7) << "feedback must not change the first pass";
    EXPECT_NEAR(dot / norm, c.gain, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Gains, ChorusFeedbackGain,
                         ::testing::Values(FeedbackCase { 1.0f, 1.0 }, FeedbackCase { 0.5f, 0.75 },
                                           FeedbackCase { -0.5f, -0.75 }, FeedbackCase { -1.0f, -1.0 },
                                           FeedbackCase { 0.2f, 0.36 }));

TEST(ChorusEngine, FullFeedbackStaysBoundedOnLoudInput)
{
    ChorusEngine e;
    apply(e, { 25.0f, 0.0f, 0.0f, 1.0f, 1.0f, true });
    Signal signal;
    float peak = 0.0f;
    for (int n = 0; n < 200; ++n)
    {
        Block in(512);
        signal.fill(in.left, in.right, 2.0f);
        e.process(in.ptrs, 2, in.size());
        for (float v : in.left)
            peak = std::max(peak, std::fabs(v));
    }
    EXPECT_TRUE(std::isfinite(peak));
    EXPECT_LT(peak, 100.0f);
}

// ---------------------------------------------------------------------------------------------
// Non-finite input

struct BadSampleCase
{
    const char* name;
    float value;
    bool keptOutOfWetPath; // NaN and infinities are; huge finite values overflow inside the filters
};

void PrintTo(const BadSampleCase& c, std::ostream* os) { *os << c.name; }

class ChorusRecovers : public ::testing::TestWithParam<std::tuple<BadSampleCase, int>>
{
};

TEST_P(ChorusRecovers, OutputIsFiniteAgainWithinOneBlock)
{
    const auto& [c, numChannels] = GetParam();
    ChorusEngine e;
    e.numInputChannels = numChannels;
    apply(e, { 25.0f, 10.0f, 1.0f, 1.0f, 1.0f, true });
    Signal signal;
    const int bad = 100;
    for (int n = 0; n < 30; ++n)
    {
        Block in(512);
        signal.fill(in.left, in.right);
        if (n == 4)
            in.left[bad] = c.value;
        e.process(in.ptrs, numChannels, in.size());

        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto& out = ch == 0 ? in.left : in.right;
            for (int i = 0; i < in.size(); ++i)
            {
                const bool mayBeBad = n == 4 && (i == bad || !c.keptOutOfWetPath) && (ch == 0 || !c.keptOutOfWetPath);
                if (!mayBeBad)
                {
                    ASSERT_TRUE(std::isfinite(out[static_cast<size_t>(i)]))
                        << c.name << " block " << n << " channel " << ch << " sample " << i;
                }
            }
        }
        ASSERT_FALSE(std::isnan(e.outputPeakLeft.load()));
        ASSERT_FALSE(std::isnan(e.inputPeakLeft.load()));
    }
    // The wet path works again: with Mix at 100 % the output is the chorus, not silence.
    Block in(4410);
    signal.fill(in.left, in.right);
    e.process(in.ptrs, numChannels, in.size());
    double energy = 0.0;
    for (float v : in.left)
        energy += v * v;
    EXPECT_GT(energy / in.size(), 1e-3);
}

INSTANTIATE_TEST_SUITE_P(
    Values, ChorusRecovers,
    ::testing::Combine(::testing::Values(BadSampleCase { "nan", kNaN, true }, BadSampleCase { "plusInf", kInf, true },
                                         BadSampleCase { "minusInf", -kInf, true },
                                         BadSampleCase { "huge", 3e38f, false }, BadSampleCase { "large", 1e30f, false }),
                       ::testing::Values(1, 2)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::to_string(std::get<1>(info.param)) + "ch";
    });

TEST(ChorusEngine, AWholeBlockOfNaNLeavesTheNextBlockFinite)
{
    ChorusEngine e;
    apply(e, { 25.0f, 10.0f, 1.0f, -1.0f, 0.7f, true });
    Signal signal;
    for (int n = 0; n < 10; ++n)
    {
        Block in(256);
        signal.fill(in.left, in.right);
        if (n == 3)
        {
            std::fill(in.left.begin(), in.left.end(), kNaN);
            std::fill(in.right.begin(), in.right.end(), kInf);
        }
        e.process(in.ptrs, 2, in.size());
        for (size_t i = 0; n > 3 && i < 256; ++i)
            ASSERT_TRUE(std::isfinite(in.left[i]) && std::isfinite(in.right[i])) << n << "/" << i;
    }
    // NaN never raises a meter; infinity is the truth about that input.
    EXPECT_TRUE(std::isfinite(e.inputPeakLeft.load()));
    EXPECT_EQ(e.inputPeakRight.load(), kInf);
}
