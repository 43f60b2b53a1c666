// The reverb engine as the processor drives it: knob values stored between blocks, process() on
// the host's buffer in place.

#include "plugins/reverb/engine/ReverbEngine.h"
#include "tests/engine/reverb/ReverbReference.h"
#include "tests/support/EngineTestRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
using engine_rig::kInf;
using engine_rig::kNaN;

// The tests fill this by position, so the order of the fields matters: size, spin, lowDb, highDb,
// position, insert. An empty list gives the defaults below.
struct Knobs
{
    float size = 33.0f;
    float spin = 33.0f;
    float lowDb = 0.0f;
    float highDb = -1.4f;
    float position = 33.0f;
    bool insert = true;
};

// A template, so that the engine and the reference model receive their settings through the same
// code. It only stores the values; prepare() or the next block with audio takes them up.
template <typename Engine>
void apply(Engine& e, const Knobs& k)
{
    e.size = k.size;
    e.spin = k.spin;
    e.lowDb = k.lowDb;
    e.highDb = k.highDb;
    e.position = k.position;
    e.insertMode = k.insert;
}

using Stereo = engine_rig::StereoBlock;

// The knobs go in before prepare(), so the engine starts at these settings instead of gliding to
// them from its defaults during the first blocks.
ReverbEngine& prepared(ReverbEngine& e, double fs, const Knobs& k)
{
    apply(e, k);
    e.prepare(fs);
    return e;
}

// The output is thrown away; what counts is the state this leaves in the engine. The seed is a
// copy, so two engines given the same arguments get the same history.
void feedNoise(ReverbEngine& e, int blocks, int blockSize, uint32_t seed = 1u, float gain = 0.5f)
{
    Stereo b(blockSize);
    for (int n = 0; n < blocks; ++n)
    {
        b.noise(seed, gain);
        e.process(b.ptrs, 2, blockSize);
    }
}

// Energy of the output, 10 ms windows, after an impulse on both channels.
std::vector<double> impulseEnvelope(ReverbEngine& e, double fs, double seconds)
{
    // Ten milliseconds, 480 samples at 48 kHz, serve as both the block size and the energy window.
    const int window = static_cast<int>(fs * 0.01);
    const int windows = static_cast<int>(seconds / 0.01);
    std::vector<double> env;
    Stereo b(window);
    for (int w = 0; w < windows; ++w)
    {
        // process() wrote its output into this buffer, so without clearing it the last window
        // would be fed back in as input.
        b.silence();
        if (w == 0)
            b.left[0] = b.right[0] = 1.0f;
        e.process(b.ptrs, 2, window);
        env.push_back(b.energy());
    }
    return env;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Impulse response: where it starts and how long it lasts

TEST(ReverbEngine, TheImpulseComesOutAfterThePredelayWithoutAGlide)
{
    // Send mode at Position 0 plays the diffusers alone; their first allpass answers at once.
    for (double fs : { 44100.0, 48000.0, 96000.0 })
    {
        ReverbEngine e;
        // These settings give early 1, late 0, dry 0 and wet 1, so neither the input itself nor
        // the tank can be mistaken for the first sound.
        prepared(e, fs, { 33.0f, 33.0f, 0.0f, 0.0f, 0.0f, false });
        Stereo b(2048);
        b.left[0] = b.right[0] = 1.0f;
        e.process(b.ptrs, 2, b.size());
        // The predelay of Size 33 from the design table, cut to whole samples: 561.2 becomes 561
        // at 48 kHz.
        const int predelay = static_cast<int>(0.011692 * fs);
        // If nothing sounds, this stays -1 and fails the comparison below.
        int first = -1;
        for (int i = 0; i < b.size() && first < 0; ++i)
            if (std::fabs(b.left[i]) > 1e-6f)
                first = i;
        EXPECT_NEAR(first, predelay, 1) << fs << " Hz";
    }
}

TEST(ReverbEngine, ReportedTailCoversTheDecayToMinus60Decibels)
{
    struct Case
    {
        float size;
        double seconds;
    };
    for (const Case c : { Case { 0.0f, 2.0 }, Case { 20.0f, 2.0 }, Case { 33.0f, 3.0 }, Case { 60.0f, 25.0 } })
    {
        ReverbEngine e;
        // Position 100 leaves only the tank in the output, and shelves at 0 dB add no damping, so
        // the decay measured is the one set by Size. Spin 0 keeps the delays still.
        prepared(e, 48000.0, { c.size, 0.0f, 0.0f, 0.0f, 100.0f, true });
        const auto env = impulseEnvelope(e, 48000.0, c.seconds);
        // The envelope holds energies, so a factor of 1e-6 is -60 dB.
        const double peak = *std::max_element(env.begin(), env.end());
        size_t last = 0;
        for (size_t w = 0; w < env.size(); ++w)
            if (env[w] > peak * 1e-6)
                last = w;
        // The end of the last window above the threshold: if that is window 149, the measured
        // decay is 1.50 s and the reported tail must lie between 1.50 and 3.00 s.
        const double measured = 0.01 * static_cast<double>(last + 1);
        const double reported = reverb::tailSeconds(reverb::designSize(c.size));
        // If the last window were still above the threshold, the decay would be cut short by the
        // recording and the measurement would mean nothing.
        ASSERT_LT(last + 1, env.size()) << "Size " << c.size << ": still sounding at the end";
        EXPECT_GE(reported, measured) << "Size " << c.size;
        EXPECT_LE(reported, 2.0 * measured) << "Size " << c.size;
    }
}

// ---------------------------------------------------------------------------------------------
// Position law in the audio

TEST(ReverbEngine, InsertAtPositionZeroIsTheDryInputSendHasNoDry)
{
    ReverbEngine insert;
    // At Position 0 an insert has dry 1 and wet 0, so the output must equal the input exactly,
    // with no tolerance, although the tank keeps running.
    prepared(insert, 48000.0, { 60.0f, 50.0f, 0.0f, -1.4f, 0.0f, true });
    Stereo b(4096);
    uint32_t seed = 7u;
    b.noise(seed, 0.5f);
    const Stereo input = b;
    insert.process(b.ptrs, 2, b.size());
    EXPECT_EQ(b.left, input.left);
    EXPECT_EQ(b.right, input.right);

    // Before the predelay has passed, a send has nothing to say.
    ReverbEngine send;
    prepared(send, 48000.0, { 60.0f, 50.0f, 0.0f, -1.4f, 50.0f, false });
    // 64 samples are 1.33 ms at 48 kHz, shorter than even the 2 ms predelay of Size 0.
    Stereo s(64);
    s.noise(seed, 0.5f);
    send.process(s.ptrs, 2, s.size());
    // Not compared with zero, because the tiny offsets added against denormals may show up in the
    // output.
    EXPECT_LT(s.peak(), 1e-9f);
}

TEST(ReverbEngine, OneChannelGetsTheMeanAndBothOutputMetersSeeIt)
{
    ReverbEngine stereo, mono;
    const Knobs k { 40.0f, 20.0f, 0.0f, -1.4f, 70.0f, true };
    prepared(stereo, 48000.0, k);
    prepared(mono, 48000.0, k);
    // With one input channel the engine feeds that channel to both sides of the reverb.
    mono.numInputChannels = 1;

    Stereo s(2048);
    uint32_t seed = 3u;
    s.noise(seed, 0.5f);
    std::vector<float> m = s.left;
    s.right = s.left; // the mono block's one channel feeds both inputs
    stereo.process(s.ptrs, 2, s.size());
    float* one[1] = { m.data() };
    mono.process(one, 1, static_cast<int>(m.size()));

    float peak = 0.0f;
    for (size_t i = 0; i < m.size(); ++i)
    {
        // A mono buffer gets the mean of the left and right outputs, which the stereo engine with
        // identical inputs provides for comparison.
        ASSERT_FLOAT_EQ(m[i], (s.left[i] + s.right[i]) * 0.5f) << i;
        peak = std::max(peak, std::fabs(m[i]));
    }
    // Both meters start from zero on a new engine, so after one block each must hold exactly the
    // peak of the mono signal.
    EXPECT_EQ(mono.outputPeakLeft.load(), peak);
    EXPECT_EQ(mono.outputPeakRight.load(), peak);
}

// ---------------------------------------------------------------------------------------------
// Effect off, channel-less blocks, bad input

TEST(ReverbEngine, EffectOffLeavesTheBufferAndEmptiesTheTankOnce)
{
    ReverbEngine e;
    prepared(e, 48000.0, { 70.0f, 33.0f, 0.0f, -1.4f, 100.0f, true });
    feedNoise(e, 50, 512);
    const float phase = e.lfoPhase.load();
    // Shows that the LFO has moved, so that the zero expected later comes from the reset.
    ASSERT_NE(phase, 0.0f);

    e.effectOn = false;
    // Cleared by hand, since meters only rise: any metering while the effect is off would show
    // here.
    e.inputPeakLeft = 0.0f;
    Stereo b(512);
    uint32_t seed = 9u;
    b.noise(seed, 0.5f);
    const Stereo input = b;
    // The first block off clears the tank, and the following ones must pass the buffer through
    // just the same.
    for (int n = 0; n < 3; ++n)
    {
        e.process(b.ptrs, 2, b.size());
        EXPECT_EQ(b.left, input.left);
        EXPECT_EQ(b.right, input.right);
    }
    EXPECT_EQ(e.inputPeakLeft.load(), 0.0f);
    EXPECT_EQ(e.lfoPhase.load(), 0.0f);
    // Blocks 6 to 11 are the tank's, so this one is inside the loop that would otherwise hold the
    // old tail.
    EXPECT_EQ(e.allpass(7).state, 0.0f);

    // Back on: silence in, (almost) silence out; the old tail is gone.
    e.effectOn = true;
    b.silence();
    e.process(b.ptrs, 2, b.size());
    // Position 100 has no dry part, so whatever is heard here comes from the tank. The limit
    // leaves room for the denormal offsets.
    EXPECT_LT(b.peak(), 1e-12f);

    // The same history without the pause rings on.
    ReverbEngine ringing;
    // The counter-check: with the same noise and no pause the tail is clearly audible, so the
    // silence above is due to the clearing.
    prepared(ringing, 48000.0, { 70.0f, 33.0f, 0.0f, -1.4f, 100.0f, true });
    feedNoise(ringing, 50, 512);
    b.silence();
    ringing.process(b.ptrs, 2, b.size());
    EXPECT_GT(b.peak(), 1e-3f);
}

TEST(ReverbEngine, BlocksWithoutChannelsOrSamplesChangeNothing)
{
    ReverbEngine e;
    prepared(e, 48000.0, {});
    feedNoise(e, 4, 256);
    const float phase = e.lfoPhase.load();
    const float state = e.allpass(6).state;
    // Zero channels come once with a null array and once with a null entry, and neither pointer
    // may be followed.
    float* none[1] = { nullptr };
    e.process(nullptr, 0, 256);
    e.process(none, 0, 256);
    Stereo b(16);
    e.process(b.ptrs, 2, 0);
    // A negative channel count must be refused just like zero.
    e.process(b.ptrs, -1, 16);
    EXPECT_EQ(e.lfoPhase.load(), phase);
    EXPECT_EQ(e.allpass(6).state, state);
}

TEST(ReverbEngine, NonFiniteInputReachesOnlyItsOwnDrySample)
{
    struct Case
    {
        float value;
        const char* name;
    };
    for (const Case c : { Case { kNaN, "NaN" }, Case { kInf, "inf" }, Case { -kInf, "-inf" } })
    {
        SCOPED_TRACE(c.name);
        const Knobs k { 50.0f, 50.0f, 0.0f, -1.4f, 50.0f, true };
        // The second engine gets 0 where the first gets the bad value, so equal outputs prove that
        // the bad sample counts as silence for the reverb.
        ReverbEngine bad, clean;
        prepared(bad, 48000.0, k);
        prepared(clean, 48000.0, k);
        Stereo a(512);
        uint32_t seed = 5u;
        a.noise(seed, 0.5f);
        Stereo b = a;
        // The bad samples sit at different places on the two sides, so the comparison also shows
        // that a bad left sample does not reach the right output, nor the other way round.
        a.left[100] = c.value;
        a.right[300] = c.value;
        b.left[100] = 0.0f;
        b.right[300] = 0.0f;
        bad.process(a.ptrs, 2, a.size());
        clean.process(b.ptrs, 2, b.size());
        for (int i = 0; i < a.size(); ++i)
        {
            // Position 50 on an insert has a dry part, which carries the bad value out at this one
            // sample, so it is left out of the comparison.
            if (i != 100)
            {
                ASSERT_EQ(a.left[i], b.left[i]) << i;
            }
            if (i != 300)
            {
                ASSERT_EQ(a.right[i], b.right[i]) << i;
            }
        }
        // The tank goes on as if the sample had been silent.
        for (int n = 0; n < 40; ++n)
        {
            a.noise(seed, 0.5f);
            b = a;
            bad.process(a.ptrs, 2, a.size());
            clean.process(b.ptrs, 2, b.size());
            ASSERT_EQ(a.left, b.left);
            ASSERT_EQ(a.right, b.right);
        }
    }
}

TEST(ReverbEngine, AnInputThatOverflowsTheTankDoesNotLeaveItNonFinite)
{
    for (float size : { 0.0f, 33.0f, 100.0f })
    {
        ReverbEngine e;
        prepared(e, 48000.0, { size, 100.0f, 12.0f, 12.0f, 100.0f, true });
        Stereo b(512);
        // Close to the largest float, about 3.4e38, yet finite, so the check for NaN and infinity
        // at the input lets it through and the overflow happens inside the filters.
        std::fill(b.left.begin(), b.left.end(), 3.0e38f);
        std::fill(b.right.begin(), b.right.end(), -3.0e38f);
        e.process(b.ptrs, 2, b.size());
        // Overflowing sums turn the tank's states infinite, then NaN; it restarts from silence.
        uint32_t seed = 11u;
        for (int n = 0; n < 200; ++n)
        {
            b.noise(seed, 0.5f);
            e.process(b.ptrs, 2, b.size());
            // The first 150 blocks, 1.6 s, are allowed for recovery; after that each sample must
            // be finite.
            if (n >= 150)
            {
                ASSERT_TRUE(b.allFinite()) << "Size " << size << ", block " << n;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The controls reach the engine

TEST(ReverbEngine, SpinRunsTheLfoAtOneHertzAtFullAndFreezesItAtZero)
{
    ReverbEngine e;
    prepared(e, 48000.0, { 33.0f, 100.0f, 0.0f, -1.4f, 33.0f, true });
    // 12000 samples at 48 kHz and 1 Hz move the phase by 0.25, short of the wrap at 0.5. The
    // tolerance covers the rounding of 12000 additions.
    feedNoise(e, 1, 12000); // a quarter second
    EXPECT_NEAR(e.lfoPhase.load(), 0.25f, 1e-4f);
    // At Spin 0 the phase must stay where it is, not return to 0.
    e.spin = 0.0f;
    feedNoise(e, 1, 12000);
    EXPECT_NEAR(e.lfoPhase.load(), 0.25f, 1e-4f);
}

TEST(ReverbEngine, LoAndHiSetOutputShelvesAndHalfCutDamping)
{
    struct Case
    {
        // The output shelves take the knobs as they are, while the damping takes half of a cut and
        // nothing of a boost: -3 gives -1.5, and 12 gives 0.
        float lowDb, highDb, dampingLowDb, dampingHighDb;
    };
    for (const Case c : { Case { -12.0f, -12.0f, -6.0f, -6.0f }, Case { 12.0f, 6.0f, 0.0f, 0.0f }, Case { -3.0f, -1.4f, -1.5f, -0.7f } })
    {
        ReverbEngine e;
        prepared(e, 48000.0, { 33.0f, 33.0f, c.lowDb, c.highDb, 33.0f, true });
        vornel::dsp::OnePoleShelf low, high, dampingLow, dampingHigh;
        // The sample rate has to be known before setLow() and setHigh() turn frequencies into
        // coefficients.
        for (auto* shelf : { &low, &high, &dampingLow, &dampingHigh })
            shelf->prepare(48000.0f);
        low.setLow(reverb::kLowShelfHz, reverb::shelfAmplitude(c.lowDb));
        high.setHigh(reverb::kHighShelfHz, reverb::shelfAmplitude(c.highDb));
        dampingLow.setLow(reverb::kLowShelfHz, reverb::shelfAmplitude(c.dampingLowDb));
        dampingHigh.setHigh(reverb::kHighShelfHz, reverb::shelfAmplitude(c.dampingHighDb));
        // Gain and low-pass coefficient describe a shelf completely for this purpose. Both sides
        // come from the same functions, so they are compared exactly.
        const auto expectSame = [](const vornel::dsp::OnePoleShelf& actual, const vornel::dsp::OnePoleShelf& expected) {
            EXPECT_EQ(actual.gainMinusOne, expected.gainMinusOne);
            EXPECT_EQ(actual.lowPass.gain, expected.lowPass.gain);
        };
        for (int side = 0; side < 2; ++side)
        {
            expectSame(e.outputLowShelf(side), low);
            expectSame(e.outputHighShelf(side), high);
            expectSame(e.tankLowShelf(side), dampingLow);
            expectSame(e.tankHighShelf(side), dampingHigh);
        }
        // The damping shelves sit in the six input diffusers as well as in the six tank allpasses.
        for (int k = 0; k < 12; ++k)
        {
            expectSame(e.allpass(k).low, dampingLow);
            expectSame(e.allpass(k).high, dampingHigh);
        }
    }
}

TEST(ReverbEngine, ControlsChangedBetweenBlocksTakeEffectAtTheNextBlock)
{
    ReverbEngine e;
    prepared(e, 48000.0, {});
    feedNoise(e, 1, 64);
    e.size = 100.0f;
    e.position = 50.0f;
    e.insertMode = false;
    // Storing a knob must not touch the design; only process() may, at the start of a block.
    EXPECT_NE(e.currentSizeDesign().feedback, reverb::designSize(100.0f).feedback);
    feedNoise(e, 1, 64);
    EXPECT_EQ(e.currentSizeDesign().feedback, reverb::designSize(100.0f).feedback);
    // Block 9 belongs to the tank, whose allpass gain follows Size, while block 0 is an input
    // diffuser with a constant gain.
    EXPECT_EQ(e.allpass(9).gain, reverb::designSize(100.0f).tankAllpassGain);
    EXPECT_EQ(e.allpass(0).gain, reverb::kInputDiffuserGain);
    // Exact comparisons work here: a send has dry 0, and Position 50 gives 0.75, which a float
    // holds exactly.
    EXPECT_EQ(e.currentGains().dry, 0.0f);
    EXPECT_EQ(e.currentGains().early, 0.75f);
}

// ---------------------------------------------------------------------------------------------
// The extremes: Size 100 with the shelves at their ends, at every rate

struct ReverbExtremeCase
{
    double fs;
    float lowDb, highDb;
};

class ReverbExtremes : public ::testing::TestWithParam<ReverbExtremeCase>
{
};

TEST_P(ReverbExtremes, SizeHundredStaysBoundedAndItsSilentTailHasNoSubnormals)
{
    const auto& c = GetParam();
    ReverbEngine e;
    prepared(e, c.fs, { 100.0f, 100.0f, c.lowDb, c.highDb, 100.0f, true });
    const int block = 512;
    // Blocks per second, rounded down: 93 at 48 kHz.
    const int second = static_cast<int>(c.fs) / block;
    feedNoise(e, second, block, 21u, 1.0f);

    // Ten seconds of silence: nothing may grow, nothing may turn subnormal.
    Stereo b(block);
    double firstSecond = 0.0, lastSecond = 0.0;
    for (int n = 0; n < 10 * second; ++n)
    {
        b.silence();
        e.process(b.ptrs, 2, block);
        ASSERT_TRUE(b.allFinite()) << "block " << n;
        ASSERT_LT(b.peak(), 16.0f) << "block " << n;
        // Subnormal numbers are slow on many processors, and a long fading tail is where they
        // would appear.
        ASSERT_FALSE(b.anySubnormal()) << "block " << n;
        if (n < second)
            firstSecond += b.energy();
        if (n >= 9 * second)
            lastSecond += b.energy();
    }
    // The first second of silence against the tenth: a loop gain above 1 would make the last one
    // louder. One percent is left for the sound's natural fluctuation.
    EXPECT_LE(lastSecond, firstSecond * 1.01);
    // With a decay of 1000 s the tail must still be there; zero would mean that the tank had been
    // cleared.
    EXPECT_GT(lastSecond, 0.0);
}

INSTANTIATE_TEST_SUITE_P(RatesAndShelves, ReverbExtremes,
                         ::testing::Values(ReverbExtremeCase { 44100.0, 12.0f, 12.0f }, ReverbExtremeCase { 48000.0, -12.0f, -12.0f },
                                           ReverbExtremeCase { 96000.0, 12.0f, -12.0f }, ReverbExtremeCase { 192000.0, -12.0f, 12.0f },
                                           ReverbExtremeCase { 192000.0, 12.0f, 12.0f }, ReverbExtremeCase { 22050.0, 12.0f, 12.0f }));

// ---------------------------------------------------------------------------------------------
// Bit for bit the plain per-sample model, across settings, rates, block sizes and layouts

struct ReverbMatchCase
{
    // Appears only in failure messages, since the test's own name is built from the index.
    const char* name;
    double fs;
    int blockSize;
    int numChannels;
    int numInputChannels;
    Knobs first, second; // the second from half-way through
};

class ReverbMatchesModel : public ::testing::TestWithParam<ReverbMatchCase>
{
};

TEST_P(ReverbMatchesModel, OutputStatesAndMetersAreTheModels)
{
    const auto& c = GetParam();
    ReverbEngine e;
    reverb_reference::ReverbReference r;
    // Set apart from the knobs, because apply() does not cover the channel layout.
    e.numInputChannels = r.numInputChannels = c.numInputChannels;
    prepared(e, c.fs, c.first);
    apply(r, c.first);
    r.prepare(c.fs);

    uint32_t seed = 17u;
    // 0.6 s of audio. At 48 kHz in blocks of 512 that makes 56 blocks: noise up to block 17, a NaN
    // in block 14, new knobs at block 28 and the impulse in block 29.
    const int blocks = static_cast<int>(c.fs * 0.6) / c.blockSize;
    for (int n = 0; n < blocks; ++n)
    {
        if (n == blocks / 2)
        {
            apply(e, c.second);
            apply(r, c.second);
        }
        Stereo a(c.blockSize);
        // Sound, then silence for the tail, with one impulse and one NaN on the way.
        if (n < blocks / 3)
            a.noise(seed, 0.6f);
        if (n == blocks / 4)
            a.left[0] = kNaN;
        // One block after the change of knobs, while the values may still be gliding, and at the
        // last sample, so its echo crosses into later blocks.
        if (n == blocks / 2 + 1)
            a.left.back() = a.right.back() = 1.0f;
        // Copied before either engine runs, because both overwrite their buffer.
        Stereo b = a;
        e.process(a.ptrs, c.numChannels, c.blockSize);
        r.process(b.ptrs, c.numChannels, c.blockSize);
        for (int i = 0; i < c.blockSize; ++i)
        {
            // Comparing bytes accepts a NaN with the same bits, which == would reject, and tells
            // -0 from +0, which == would not.
            ASSERT_TRUE(std::memcmp(&a.left[i], &b.left[i], sizeof(float)) == 0)
                << c.name << " block " << n << " sample " << i << ": " << a.left[i] << " vs " << b.left[i];
            ASSERT_TRUE(std::memcmp(&a.right[i], &b.right[i], sizeof(float)) == 0)
                << c.name << " block " << n << " sample " << i << ": " << a.right[i] << " vs " << b.right[i];
        }
    }
    EXPECT_EQ(e.lfoPhase.load(), r.lfoPhase.load());
    EXPECT_EQ(e.inputPeakRight.load(), r.inputPeakRight.load());
    EXPECT_EQ(e.outputPeakLeft.load(), r.outputPeakLeft.load());
    // States are compared too, so that a difference that has not yet reached the output is found.
    for (int k = 0; k < 12; ++k)
    {
        EXPECT_EQ(e.allpass(k).state, r.allpass(k).state) << k;
        EXPECT_EQ(e.allpass(k).high.lowPass.state, r.allpass(k).high.lowPass.state) << k;
        EXPECT_EQ(e.allpass(k).line.writeIndex, r.allpass(k).line.writeIndex) << k;
    }
}

// GoogleTest accepts only letters, digits and underscores in these names, so the descriptions with
// spaces and commas cannot be used and the tests become case0, case1 and so on.
INSTANTIATE_TEST_SUITE_P(
    Settings, ReverbMatchesModel,
    ::testing::Values(
        ReverbMatchCase { "defaults", 48000.0, 512, 2, 2, {}, { 60.0f, 80.0f, -3.0f, 2.0f, 70.0f, false } },
        ReverbMatchCase { "44k, odd blocks, sizes apart", 44100.0, 67, 2, 2, { 100.0f, 100.0f, 12.0f, -12.0f, 100.0f, true },
                    { 0.0f, 0.0f, -12.0f, 12.0f, 0.0f, true } },
        ReverbMatchCase { "one sample blocks", 22050.0, 1, 2, 2, { 20.0f, 50.0f, 0.0f, -1.4f, 50.0f, false }, {} },
        ReverbMatchCase { "mono buffer", 96000.0, 256, 1, 1, { 45.0f, 33.0f, 0.0f, -1.4f, 37.0f, true },
                    { 90.0f, 10.0f, 6.0f, -6.0f, 20.0f, true } },
        ReverbMatchCase { "mono input on a stereo buffer", 192000.0, 1024, 2, 1, {}, { 100.0f, 100.0f, 12.0f, 12.0f, 100.0f, true } }),
    [](const ::testing::TestParamInfo<ReverbMatchCase>& info) { return "case" + std::to_string(info.index); });
