// The Plivane engine as the processor drives it: parameter copies stored between blocks,
// process() on the host's buffer in place.

#include "plugins/plivane/engine/ModulationEngine.h"
#include "tests/support/EngineTestRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{
constexpr float kPi = 3.14159265f;
using engine_rig::allFinite;
using engine_rig::kInf;
using engine_rig::kNaN;
using engine_rig::rms;

struct Settings
{
    float depth = 1.0f;
    float rate = 1.0f;
    float mode = 2.0f;
    float stereo = 0.77f;
    float mix = 1.0f;
};

void apply(ModulationEngine& e, const Settings& s)
{
    e.depth = s.depth;
    e.rate = s.rate;
    e.mode = s.mode;
    e.stereo = s.stereo;
    e.mix = s.mix;
}

struct Block : engine_rig::StereoBlock
{
    using StereoBlock::StereoBlock;

    // Deterministic noise plus a sine, different per channel.
    void fillSignal(uint32_t& seed, double& phase)
    {
        for (size_t i = 0; i < left.size(); ++i)
        {
            const float noise = engine_rig::lcgNoise(seed);
            phase += 0.031;
            left[i] = 0.25f * noise + 0.25f * static_cast<float>(std::sin(phase));
            right[i] = -0.25f * noise + 0.25f * static_cast<float>(std::cos(phase * 0.7));
        }
    }
    void fillSine(float hz, float fs, int64_t& position)
    {
        for (size_t i = 0; i < left.size(); ++i, ++position)
            left[i] = right[i] = 0.5f * std::sin(2.0f * kPi * hz * static_cast<float>(position) / fs);
    }
};

// Runs `seconds` of a signal in 512-sample blocks; returns the last block.
Block run(ModulationEngine& e, float seconds, float fs)
{
    Block b(512);
    uint32_t seed = 7u;
    double phase = 0.0;
    for (int n = 0; n < static_cast<int>(seconds * fs / 512.0f); ++n)
    {
        b.fillSignal(seed, phase);
        e.process(b.ptrs, 2, b.size());
    }
    return b;
}

// Every smoother's value, in the engine's order.
std::vector<float> smootherValues(const ModulationEngine& e)
{
    std::vector<float> v;
    for (const auto& s : e.smoothers)
        v.push_back(s.value);
    return v;
}

// What each smoother should hold once it reached the mode's targets.
std::vector<float> expectedValues(const ModulationEngine::Targets& t, const Settings& s)
{
    return { t.fastDepth, t.baseDelaySeconds, t.slowDepth, t.rate, t.centreBlend, s.stereo, s.mix, t.wetGain };
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Modes and the LFO wave

struct ModeCase
{
    float mode;
    ModulationEngine::Targets expected; // at depth 1.5 and rate 0.6
};

class ModulationModes : public ::testing::TestWithParam<ModeCase>
{
};

TEST_P(ModulationModes, TargetsFollowTheModeTable)
{
    const auto& c = GetParam();
    const auto t = ModulationEngine::targetsFor(c.mode, 1.5f, 0.6f);
    EXPECT_FLOAT_EQ(t.slowDepth, c.expected.slowDepth);
    EXPECT_FLOAT_EQ(t.fastDepth, c.expected.fastDepth);
    EXPECT_FLOAT_EQ(t.baseDelaySeconds, c.expected.baseDelaySeconds);
    EXPECT_FLOAT_EQ(t.rate, c.expected.rate);
    EXPECT_FLOAT_EQ(t.centreBlend, c.expected.centreBlend);
    EXPECT_FLOAT_EQ(t.wetGain, c.expected.wetGain);
}

TEST_P(ModulationModes, FirstBlockAfterPrepareStartsAtTheTargets)
{
    const auto& c = GetParam();
    ModulationEngine e;
    const Settings s { 1.5f, 0.6f, c.mode, 0.4f, 0.7f };
    apply(e, s);
    e.prepare(48000.0f);
    Block b(1);
    e.process(b.ptrs, 2, 1);
    const auto expected = expectedValues(c.expected, s);
    const auto actual = smootherValues(e);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-6f) << "smoother " << i;
}

// Halves round away from zero: 2.5 is "TREMOLO", 0.49 still "OFF".
INSTANTIATE_TEST_SUITE_P(Table, ModulationModes,
                         ::testing::Values(ModeCase { 0.0f, { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.8414f } },
                                           ModeCase { 0.49f, { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.8414f } },
                                           ModeCase { 1.0f, { 1.5f, 0.0f, 0.001241f * 1.5f, 0.6f, 0.5f, 1.0f } },
                                           ModeCase { 2.0f, { 1.5f, 1.5f, 0.0f, 0.6f, 0.5f, 1.0f } },
                                           ModeCase { 2.5f, { 0.0f, 1.5f, 0.0f, 0.6f, 0.0f, 1.0f } },
                                           ModeCase { 3.0f, { 0.0f, 1.5f, 0.0f, 0.6f, 0.0f, 1.0f } }));

TEST(ModulationWave, ParabolaThroughTheSinePoints)
{
    EXPECT_FLOAT_EQ(ModulationEngine::modulationWave(-0.25f), 0.0f);
    EXPECT_FLOAT_EQ(ModulationEngine::modulationWave(0.25f), 1.0f);
    EXPECT_FLOAT_EQ(ModulationEngine::modulationWave(0.0f), 0.5f);
    EXPECT_FLOAT_EQ(ModulationEngine::modulationWave(0.5f), 0.5f);
    for (float p = -0.5f; p <= 0.5f; p += 0.01f)
        EXPECT_NEAR(ModulationEngine::modulationWave(p), 0.5f + 0.5f * std::sin(2.0f * kPi * p), 0.03f) << p;
}

// The range each line's delay sweeps over 1.5 s (longer than a slow LFO cycle) at depth 1, rate 1.
struct SweepCase
{
    const char* name;
    float mode;
    float leftMaxMs, centreMinMs, centreMaxMs;
};

class ModulationSweeps : public ::testing::TestWithParam<SweepCase>
{
};

TEST_P(ModulationSweeps, EachModeMovesTheLinesItNames)
{
    const auto& c = GetParam();
    constexpr float fs = 48000.0f;
    ModulationEngine e;
    e.prepare(fs);
    apply(e, { 1.0f, 1.0f, c.mode, 1.0f, 1.0f });
    Block b(1);
    float leftMin = 1e9f, leftMax = -1e9f, centreMin = 1e9f, centreMax = -1e9f, rightMax = -1e9f;
    for (int i = 0; i < static_cast<int>(1.5f * fs); ++i)
    {
        e.process(b.ptrs, 2, 1);
        leftMin = std::min(leftMin, e.lineLeft.delaySamples);
        leftMax = std::max(leftMax, e.lineLeft.delaySamples);
        centreMin = std::min(centreMin, e.lineCentre.delaySamples);
        centreMax = std::max(centreMax, e.lineCentre.delaySamples);
        rightMax = std::max(rightMax, e.lineRight.delaySamples);
    }
    const float msToSamples = fs * 0.001f;
    // Near the slow LFO's crest the fast one peaks a little off it: ENSEMBLE's sum falls short by
    // up to about 0.04 ms.
    const float tolerance = 0.05f * msToSamples;
    EXPECT_NEAR(leftMin, 0.0f, tolerance);
    EXPECT_NEAR(leftMax, c.leftMaxMs * msToSamples, tolerance);
    EXPECT_NEAR(rightMax, c.leftMaxMs * msToSamples, tolerance);
    EXPECT_NEAR(centreMin, c.centreMinMs * msToSamples, tolerance);
    EXPECT_NEAR(centreMax, c.centreMaxMs * msToSamples, tolerance);
}

// CHORUS: slow LFO only, plus the base delay on the centre line. ENSEMBLE: both LFOs. TREMOLO:
// the fast one only. OFF: no delay at all.
INSTANTIATE_TEST_SUITE_P(Modes, ModulationSweeps,
                         ::testing::Values(SweepCase { "off", 0.0f, 0.0f, 0.0f, 0.0f },
                                           SweepCase { "chorus", 1.0f, 1.241f, 1.241f, 2.482f },
                                           SweepCase { "ensemble", 2.0f, 1.7f, 0.0f, 1.7f },
                                           SweepCase { "tremolo", 3.0f, 0.459f, 0.0f, 0.459f }),
                         [](const auto& info) { return info.param.name; });

TEST(ModulationEngine, DepthZeroKeepsEveryDelayAtZeroAndRateZeroStopsTheLfos)
{
    for (float mode : { 0.0f, 1.0f, 2.0f, 3.0f })
    {
        ModulationEngine e;
        apply(e, { 0.0f, 1.0f, mode, 1.0f, 1.0f });
        run(e, 0.2f, 44100.0f);
        // The smoothers' denormal offset leaves them a hair above zero.
        EXPECT_LT(e.lineLeft.delaySamples, 1e-6f) << mode;
        EXPECT_LT(e.lineCentre.delaySamples, 1e-6f) << mode;
        EXPECT_LT(e.lineRight.delaySamples, 1e-6f) << mode;
    }

    ModulationEngine e;
    apply(e, { 1.0f, 0.0f, 2.0f, 1.0f, 1.0f });
    run(e, 0.2f, 44100.0f);
    const float slow = e.slowLfo.phase, fast = e.fastLfo.phase, delay = e.lineCentre.delaySamples;
    run(e, 0.2f, 44100.0f);
    EXPECT_NEAR(e.slowLfo.phase, slow, 1e-9f);
    EXPECT_NEAR(e.fastLfo.phase, fast, 1e-9f);
    EXPECT_NEAR(e.lineCentre.delaySamples, delay, 1e-6f);
}

TEST(ModulationEngine, LongestRequestedDelayStaysInsideTheLinesAtEveryRate)
{
    struct Case
    {
        float fs;
        int32_t size;
    };
    for (const Case c : { Case { 44100.0f, 4096 }, Case { 48000.0f, 4096 }, Case { 88200.0f, 8192 },
                          Case { 96000.0f, 8192 }, Case { 176400.0f, 16384 }, Case { 192000.0f, 16384 } })
    {
        ModulationEngine e;
        e.prepare(c.fs);
        EXPECT_EQ(e.lineLeft.size, c.size);
        EXPECT_EQ(e.lineCentre.size, c.size);
        EXPECT_EQ(e.lineRight.size, c.size);
        // CHORUS at Depth 200 %: base delay plus the full slow sweep, about 5 ms.
        apply(e, { 2.0f, 2.0f, 1.0f, 1.0f, 1.0f });
        Block b(1);
        float longest = 0.0f;
        for (int i = 0; i < static_cast<int>(0.7f * c.fs); ++i)
        {
            e.process(b.ptrs, 2, 1);
            longest = std::max(longest, e.lineCentre.delaySamples);
        }
        EXPECT_NEAR(longest, 0.004964f * c.fs, 0.0001f * c.fs) << c.fs;
        EXPECT_LT(longest + 3.0f, static_cast<float>(c.size));
    }
}

TEST(ModulationEngine, LedFollowsTheLeftLineWithinDepth)
{
    ModulationEngine e;
    apply(e, { 2.0f, 2.0f, 2.0f, 1.0f, 1.0f });
    Block b(64);
    float highest = 0.0f;
    for (int n = 0; n < 2000; ++n)
    {
        e.process(b.ptrs, 2, b.size());
        const float led = e.ledValue.load();
        ASSERT_GE(led, 0.0f);
        ASSERT_LE(led, 2.0f);
        highest = std::max(highest, led);
    }
    EXPECT_GT(highest, 1.0f); // the lamp saturates at Depth 200 %

    // In OFF both terms glide to 0.
    e.mode = 0.0f;
    run(e, 10.0f, 44100.0f);
    EXPECT_LT(e.ledValue.load(), 0.01f);
}

// ---------------------------------------------------------------------------------------------
// Smoothing and resets

TEST(ModulationEngine, ModeChangesGlideOverAboutASecond)
{
    constexpr float fs = 44100.0f;
    ModulationEngine e;
    apply(e, { 1.0f, 1.0f, 0.0f, 1.0f, 1.0f });
    run(e, 0.1f, fs);
    ASSERT_LT(e.smoothers[ModulationEngine::rateSmoother].value, 1e-12f);

    e.mode = 1.0f;
    run(e, 0.05f, fs);
    const auto early = smootherValues(e);
    // 0.25 Hz one-pole: about 63 % of the way after its 0.64 s time constant.
    run(e, 0.59f, fs);
    const auto later = smootherValues(e);
    for (auto index : { ModulationEngine::rateSmoother, ModulationEngine::slowDepthSmoother,
                        ModulationEngine::centreBlendSmoother, ModulationEngine::baseDelaySmoother })
    {
        const auto t = ModulationEngine::targetsFor(1.0f, 1.0f, 1.0f);
        const float target = expectedValues(t, { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f })[index];
        EXPECT_LT(early[index], 0.1f * target) << index;
        EXPECT_NEAR(later[index] / target, 0.63f, 0.03f) << index;
    }
    // The wet gain glides up from 0.8414 the same way.
    EXPECT_GT(later[ModulationEngine::wetGainSmoother], 0.8414f + 0.5f * 0.1586f);
    EXPECT_LT(later[ModulationEngine::wetGainSmoother], 1.0f);
}

TEST(ModulationEngine, LeavingBypassClearsTheLinesAndSnapsTheSmoothers)
{
    ModulationEngine e;
    apply(e, { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f });
    run(e, 0.2f, 44100.0f);
    const float slowPhase = e.slowLfo.phase;

    e.effectOff = true;
    Block bypassed(256, 0.3f);
    const float peak = e.peakInLeft.load();
    const float led = e.ledValue.load();
    e.process(bypassed.ptrs, 2, bypassed.size());
    for (float v : bypassed.left)
        ASSERT_EQ(v, 0.3f); // passes unchanged
    EXPECT_EQ(e.peakInLeft.load(), peak);
    EXPECT_EQ(e.ledValue.load(), led);
    EXPECT_EQ(e.slowLfo.phase, slowPhase);

    // Switched on again with other settings: no glide, no stale echo.
    const Settings s { 0.5f, 0.3f, 3.0f, 0.2f, 0.6f };
    apply(e, s);
    e.effectOff = false;
    Block silent(1);
    e.process(silent.ptrs, 2, 1);
    const auto expected = expectedValues(ModulationEngine::targetsFor(s.mode, s.depth, s.rate), s);
    const auto actual = smootherValues(e);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-6f) << "smoother " << i;
    for (const auto* line : { &e.lineLeft, &e.lineCentre, &e.lineRight })
        for (float v : line->buffer)
            ASSERT_EQ(v, 0.0f);
    // The filters resume where they stopped.
    EXPECT_NE(e.toneStages[0].highPass.state, 0.0f);
}

TEST(ModulationEngine, PrepareRestartsLinesFiltersAndSmoothersButNotTheLfos)
{
    ModulationEngine e;
    apply(e, {});
    run(e, 0.3f, 44100.0f);
    const float slow = e.slowLfo.phase, fast = e.fastLfo.phase;
    e.prepare(96000.0f);
    EXPECT_EQ(e.slowLfo.phase, slow);
    EXPECT_EQ(e.fastLfo.phase, fast);
    EXPECT_EQ(e.slowLfo.inverseSampleRate, 1.0f / 96000.0f);
    EXPECT_TRUE(e.resetPending);
    EXPECT_EQ(e.lineLeft.writeIndex, 0);
    for (float v : smootherValues(e))
        EXPECT_EQ(v, 0.0f);
    for (const auto& stage : e.toneStages)
    {
        EXPECT_EQ(stage.highPass.state, 0.0f);
        EXPECT_EQ(stage.lowPass.s1, 0.0f);
        EXPECT_EQ(stage.lowPass.s2, 0.0f);
        EXPECT_NEAR(stage.lowPass.k, 1.414228f, 1e-6f);
    }
}

// ---------------------------------------------------------------------------------------------
// Signal path

TEST(ModulationEngine, MixZeroGivesTheDryInputExactly)
{
    ModulationEngine e;
    apply(e, { 2.0f, 2.0f, 2.0f, 0.3f, 0.0f });
    uint32_t seed = 3u;
    double phase = 0.0;
    for (int n = 0; n < 20; ++n)
    {
        Block b(300);
        b.fillSignal(seed, phase);
        const Block dry = b;
        e.process(b.ptrs, 2, b.size());
        ASSERT_EQ(b.left, dry.left);
        ASSERT_EQ(b.right, dry.right);
    }
}

// OFF at Mix 100 and full width: each side is its input through two 48 Hz high-passes and two
// 6.6 kHz Butterworth low-passes, at 0.8414 of its level.
struct ToneCase
{
    float hz;
    float gain;
};

class ModulationTone : public ::testing::TestWithParam<ToneCase>
{
};

TEST_P(ModulationTone, OffModeGainAtFrequency)
{
    const auto& c = GetParam();
    constexpr float fs = 48000.0f;
    ModulationEngine e;
    e.prepare(fs);
    apply(e, { 1.0f, 1.0f, 0.0f, 1.0f, 1.0f });
    Block b(6000); // whole cycles of every test frequency
    int64_t position = 0;
    for (int n = 0; n < 10; ++n)
    {
        b.fillSine(c.hz, fs, position);
        e.process(b.ptrs, 2, b.size());
    }
    const float inputRms = 0.5f / std::sqrt(2.0f);
    EXPECT_NEAR(rms(b.left, 0) / inputRms, c.gain, 0.01f) << c.hz;
    EXPECT_NEAR(rms(b.right, 0) / inputRms, c.gain, 0.01f) << c.hz;
}

// At its corner each high-pass is 3 dB down, two 6 dB. The low-pass has no prewarp, so at
// 48 kHz its corner lies at 6.23 kHz and 6.6 kHz comes through two stages at 0.4346.
INSTANTIATE_TEST_SUITE_P(Corners, ModulationTone,
                         ::testing::Values(ToneCase { 1000.0f, 0.8414f * 0.9977f * 0.9995f },
                                           ToneCase { 48.0f, 0.8414f * 0.5f }, ToneCase { 6600.0f, 0.8414f * 0.4346f }));

TEST(ModulationEngine, WidthSetsTheCrossFeed)
{
    // Left input only, TREMOLO (no centre blend): at full width nothing reaches the right side;
    // at width 0 both sides are the same.
    for (float width : { 1.0f, 0.0f })
    {
        ModulationEngine e;
        apply(e, { 1.0f, 1.0f, 3.0f, width, 1.0f });
        int64_t position = 0;
        Block b(2048);
        for (int n = 0; n < 5; ++n)
        {
            b.fillSine(440.0f, 44100.0f, position);
            std::fill(b.right.begin(), b.right.end(), 0.0f);
            e.process(b.ptrs, 2, b.size());
        }
        if (width == 1.0f)
            EXPECT_LT(rms(b.right, 0), 1e-12f);
        else
            for (int i = 0; i < b.size(); ++i)
                ASSERT_NEAR(b.left[static_cast<size_t>(i)], b.right[static_cast<size_t>(i)], 1e-6f) << i;
    }
}

TEST(ModulationEngine, ChannelLayouts)
{
    // One channel: the right input is the left; channel 0 gets the mean and both output meters show it.
    ModulationEngine mono;
    apply(mono, {});
    ModulationEngine reference;
    apply(reference, {});
    uint32_t seed = 11u;
    double phase = 0.0;
    for (int n = 0; n < 10; ++n)
    {
        Block b(256);
        b.fillSignal(seed, phase);
        Block both = b;
        both.right = both.left;
        mono.process(b.ptrs, 1, b.size());
        reference.process(both.ptrs, 2, both.size());
        for (size_t i = 0; i < b.left.size(); ++i)
            ASSERT_FLOAT_EQ(b.left[i], (both.left[i] + both.right[i]) * 0.5f) << i;
    }
    EXPECT_EQ(mono.peakOutLeft.load(), mono.peakOutRight.load());
    EXPECT_GT(mono.peakOutLeft.load(), 0.0f);

    // Two channels while the processor has one input: both sides come from channel 0.
    ModulationEngine oneInput;
    oneInput.inputChannels = 1;
    apply(oneInput, {});
    ModulationEngine fed;
    apply(fed, {});
    for (int n = 0; n < 10; ++n)
    {
        Block b(256);
        b.fillSignal(seed, phase);
        Block copy = b;
        copy.right = copy.left;
        oneInput.process(b.ptrs, 2, b.size());
        fed.process(copy.ptrs, 2, copy.size());
        ASSERT_EQ(b.left, copy.left);
        ASSERT_EQ(b.right, copy.right);
    }
}

TEST(ModulationEngine, MetersHoldTheLargestSamples)
{
    ModulationEngine e;
    apply(e, { 1.0f, 1.0f, 2.0f, 1.0f, 0.0f });
    Block b(64);
    b.left[10] = -0.8f;
    b.right[20] = 0.6f;
    e.process(b.ptrs, 2, b.size());
    EXPECT_EQ(e.peakInLeft.load(), 0.8f);
    EXPECT_EQ(e.peakInRight.load(), 0.6f);
    // Mix 0: the output is the input.
    EXPECT_EQ(e.peakOutLeft.load(), 0.8f);
    EXPECT_EQ(e.peakOutRight.load(), 0.6f);
}

// Hosts cut the audio as they like: the same input gives the same output, bit for bit, in blocks
// of 512 and in odd sizes, while the knobs rest for long enough that every glide has ended and
// after they move again.
TEST(ModulationEngine, OutputDoesNotDependOnTheBlockSizes)
{
    const std::vector<int> evenSizes = { 512 };
    const std::vector<int> oddSizes = { 1, 31, 32, 33, 200, 513, 7 };
    // Samples [from, to) of the block through the engine, in blocks of the given sizes in turn.
    const auto play = [](ModulationEngine& e, Block& b, int from, int to, const std::vector<int>& sizes) {
        for (size_t k = 0; from < to; ++k)
        {
            const int n = std::min(sizes[k % sizes.size()], to - from);
            float* ptrs[2] = { b.left.data() + from, b.right.data() + from };
            e.process(ptrs, 2, n);
            from += n;
        }
    };

    const float fs = 44100.0f;
    const int knobsMove = static_cast<int>(8 * fs);
    const int total = static_cast<int>(10 * fs);
    for (float mode : { 0.0f, 1.0f, 2.0f, 3.0f })
    {
        Block even(total);
        uint32_t seed = 3u;
        double phase = 0.0;
        even.fillSignal(seed, phase);
        Block odd = even;

        ModulationEngine evenEngine, oddEngine;
        for (auto* e : { &evenEngine, &oddEngine })
            apply(*e, { 1.3f, 0.7f, mode, 0.4f, 0.8f });
        play(evenEngine, even, 0, knobsMove, evenSizes);
        play(oddEngine, odd, 0, knobsMove, oddSizes);
        for (auto* e : { &evenEngine, &oddEngine })
            apply(*e, { 0.6f, 1.9f, mode, 0.9f, 0.3f });
        play(evenEngine, even, knobsMove, total, evenSizes);
        play(oddEngine, odd, knobsMove, total, oddSizes);

        for (int i = 0; i < total; ++i)
        {
            ASSERT_EQ(even.left[i], odd.left[i]) << "mode " << mode << ", sample " << i;
            ASSERT_EQ(even.right[i], odd.right[i]) << "mode " << mode << ", sample " << i;
        }
        EXPECT_EQ(smootherValues(evenEngine), smootherValues(oddEngine)) << "mode " << mode;
    }
}

// ---------------------------------------------------------------------------------------------
// Faults the engine must survive

TEST(ModulationEngine, NonFiniteInputDoesNotLatchInTheLinesOrFilters)
{
    for (float bad : { kNaN, kInf, -kInf, 3.0e38f })
    {
        ModulationEngine e;
        apply(e, {});
        run(e, 0.1f, 44100.0f);
        Block b(512);
        uint32_t seed = 5u;
        double phase = 0.0;
        b.fillSignal(seed, phase);
        b.left[100] = bad;
        b.right[300] = bad;
        e.process(b.ptrs, 2, b.size());
        const Block after = run(e, 0.1f, 44100.0f);
        EXPECT_TRUE(allFinite(after)) << bad;
        EXPECT_GT(rms(after.left, 0), 0.01f) << bad; // still processing, not silenced
        for (const auto& stage : e.toneStages)
            EXPECT_TRUE(std::isfinite(stage.highPass.state) && std::isfinite(stage.lowPass.s1)
                        && std::isfinite(stage.lowPass.s2))
                << bad;
    }
}

TEST(ModulationEngine, EmptyBlocksAreLeftAlone)
{
    ModulationEngine e;
    apply(e, {});
    run(e, 0.05f, 44100.0f);
    const float phase = e.slowLfo.phase;
    const int32_t write = e.lineLeft.writeIndex;
    e.process(nullptr, 0, 512);
    Block b(16, 0.5f);
    e.process(b.ptrs, 0, 16);
    e.process(b.ptrs, 2, 0);
    EXPECT_EQ(e.slowLfo.phase, phase);
    EXPECT_EQ(e.lineLeft.writeIndex, write);
    for (float v : b.left)
        EXPECT_EQ(v, 0.5f);
}
