// Delay line, interpolation, LFO and the small shaping functions of the shared DSP blocks.

#include "shared/dsp/DspBlocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace vornel::dsp;

// ---------------------------------------------------------------------------------------------
// DelayLine

struct DelaySizeCase
{
    float fs;
    float maxSeconds;
    // At 44100 Hz and 0.05 s the line needs 2205 + 2 = 2207 floats, so 4096; at 22050 Hz it needs
    // about 1105, so 2048.
    int expectedSize;
};

class DelayLineSize : public ::testing::TestWithParam<DelaySizeCase>
{
};

TEST_P(DelayLineSize, IsThePowerOfTwoThatHoldsTheLongestDelayPlusTwoTaps)
{
    const auto& c = GetParam();
    DelayLine line;
    line.prepare(c.fs, c.maxSeconds);
    EXPECT_EQ(line.size, c.expectedSize);
    // Size minus one works as a wrap mask only because the size is a power of two: index & mask
    // then equals index modulo size, for negative offsets too.
    EXPECT_EQ(line.mask, c.expectedSize - 1);
    ASSERT_EQ(line.buffer.size(), static_cast<size_t>(c.expectedSize));
    EXPECT_EQ(line.sampleRate, c.fs);
}

INSTANTIATE_TEST_SUITE_P(DspBlocks, DelayLineSize,
                         ::testing::Values(DelaySizeCase { 22050.0f, 0.05f, 2048 }, DelaySizeCase { 32000.0f, 0.05f, 2048 },
                                           DelaySizeCase { 44100.0f, 0.05f, 4096 }, DelaySizeCase { 48000.0f, 0.05f, 4096 },
                                           DelaySizeCase { 88200.0f, 0.05f, 8192 }, DelaySizeCase { 96000.0f, 0.05f, 8192 },
                                           DelaySizeCase { 176400.0f, 0.05f, 16384 },
                                           DelaySizeCase { 192000.0f, 0.05f, 16384 },
                                           // 2046 + 2 fits exactly; one more sample needs the next power.
                                           DelaySizeCase { 1000.0f, 2.046f, 2048 },
                                           DelaySizeCase { 1000.0f, 2.047f, 4096 },
                                           DelaySizeCase { 44100.0f, 1.0f, 65536 }));

TEST(DelayLine, PrepareClearsContentsAndResetsPositionAndDelay)
{
    DelayLine line;
    line.prepare(44100.0f, 0.05f);
    line.setDelay(0.001f);
    // Leaves a moved write position and non-zero contents behind. Both rates lead to 4096 floats,
    // so the second prepare() cannot pass just because the ring changed size; it has to zero it.
    for (int i = 0; i < 777; ++i)
        line.writeAndRead(1.0f);
    line.prepare(48000.0f, 0.05f);
    EXPECT_EQ(line.writeIndex, 0);
    EXPECT_EQ(line.delaySamples, 0.0f);
    EXPECT_EQ(line.delayInt, 0);
    EXPECT_EQ(line.delayFrac, 0.0f);
    for (float v : line.buffer)
        ASSERT_EQ(v, 0.0f);
}

TEST(DelayLine, ClearZeroesContentsOnly)
{
    DelayLine line;
    line.prepare(44100.0f, 0.05f);
    line.setDelay(10.5f / 44100.0f);
    for (int i = 0; i < 100; ++i)
        line.writeAndRead(0.5f);
    line.clear();
    EXPECT_EQ(line.writeIndex, 100);
    EXPECT_EQ(line.delayInt, 10);
    EXPECT_FLOAT_EQ(line.delayFrac, 0.5f);
    for (float v : line.buffer)
        ASSERT_EQ(v, 0.0f);
    // With a delay of 10.5 samples the taps lie 9 to 12 samples back, all in the cleared ring, so
    // the 0.5 written by this very call is not heard yet.
    EXPECT_EQ(line.writeAndRead(0.5f), 0.0f);
}

TEST(DelayLine, SetDelaySplitsSamplesIntoWholeAndFraction)
{
    DelayLine line;
    line.prepare(48000.0f, 0.05f);
    line.setDelay(0.01f);
    EXPECT_FLOAT_EQ(line.delaySamples, 480.0f);
    line.setDelay(2.75f / 48000.0f);
    EXPECT_EQ(line.delayInt, 2);
    EXPECT_NEAR(line.delayFrac, 0.75f, 1e-5f);
    // Exact comparison is fair: subtracting 2 from a float near 2.75 does not round, so the
    // fraction must be the plain remainder of delaySamples.
    EXPECT_EQ(line.delayFrac, line.delaySamples - 2.0f);
}

class DelayLineWholeDelay : public ::testing::TestWithParam<int>
{
};

// Whole-sample delays return the input that many samples old, exactly, across several wraps.
TEST_P(DelayLineWholeDelay, ReturnsTheOldSampleExactly)
{
    // The line is prepared for 50 samples, but the 64-float ring carries more: at 61 the furthest
    // tap sits 61 + 2 = 63 samples back, the oldest slot there is. A longer delay would wrap onto
    // the newest samples.
    const int delay = GetParam();
    DelayLine line;
    line.prepare(1000.0f, 0.05f); // 64 floats: many wraps in the run below
    ASSERT_EQ(line.size, 64);
    line.setDelay(static_cast<float>(delay) / 1000.0f);
    // Dividing by 1000 and multiplying by the rate again could land just below the whole number,
    // giving delay - 1 and a fraction near 1. These two checks make sure the exact comparison
    // below tests the ring and not that rounding.
    ASSERT_EQ(line.delayInt, delay);
    ASSERT_EQ(line.delayFrac, 0.0f);
    std::vector<float> in(400);
    // The sine makes neighbouring samples differ, so a read one slot off fails; the slope keeps
    // values about one sine period (63 samples) apart from looking alike.
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<float>(std::sin(0.1 * i) + 0.001 * i);
    for (int i = 0; i < static_cast<int>(in.size()); ++i)
    {
        // The write comes before the read, which is why a delay of 0 returns the current input.
        // With a fraction of 0 the interpolation returns its x0 tap unchanged, so the later
        // comparison needs no tolerance.
        const float y = line.writeAndRead(in[i]);
        // Until `delay` samples have gone in, the read falls on slots that prepare() zeroed.
        const float expected = (i >= delay) ? in[i - delay] : 0.0f;
        ASSERT_EQ(y, expected) << "sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(DspBlocks, DelayLineWholeDelay, ::testing::Values(0, 1, 2, 3, 17, 50, 61));

TEST(DelayLine, FractionalDelayOfARampIsExactlyLinear)
{
    // Hermite reproduces straight lines, so a ramp comes out delayed by the fractional amount.
    for (float delay : { 1.25f, 2.5f, 7.75f, 40.125f })
    {
        DelayLine line;
        line.prepare(1000.0f, 0.05f);
        line.setDelay(delay / 1000.0f);
        for (int i = 0; i < 200; ++i)
        {
            const float y = line.writeAndRead(static_cast<float>(i));
            // Taps from before the start hold 0 instead of the ramp's negative continuation, which
            // bends the result. The longest delay, 40.125, reaches 42 samples back, so from sample
            // 60 on every tap lies on the ramp.
            if (i >= 60)
            {
                // Compared with the delay the line really holds, since delay / 1000 x 1000 may
                // round.
                ASSERT_NEAR(y, i - line.delaySamples, 1e-4f) << "delay " << delay << " sample " << i;
            }
        }
    }
}

TEST(DelayLine, BelowOneSampleInterpolatesBetweenInputAndPreviousSample)
{
    DelayLine line;
    line.prepare(1000.0f, 0.05f);
    line.setDelay(0.5f / 1000.0f);
    ASSERT_EQ(line.delayInt, 0);
    line.writeAndRead(2.0f);
    // The taps are 4 (input), 4 (input again), 2 and a still empty 0. At the midpoint that gives
    // (-4 + 9 x 4 + 9 x 2 - 0) / 16 = 3.125.
    const float y = line.writeAndRead(4.0f);
    // The newer tap xm1 is the input itself: hermite(4, 4, 2, 0, 0.5).
    EXPECT_EQ(y, hermiteInterpolate(4.0f, 4.0f, 2.0f, 0.0f, 0.5f));
    EXPECT_GT(y, 2.0f);
    EXPECT_LT(y, 4.0f);
    // The oldest slot of the ring (which follows the write position) must not leak in.
    DelayLine full;
    full.prepare(1000.0f, 0.05f);
    for (auto& v : full.buffer)
        v = 1000.0f;
    full.setDelay(0.25f / 1000.0f);
    // This is the slot a tap one sample newer than the input would read. Its weight at a fraction
    // of 0.25 is about -0.07, so a leak would shift the output by some 70000 instead of staying
    // within 0.001.
    full.buffer[static_cast<size_t>(full.writeIndex + 1)] = 1e6f;
    EXPECT_LT(std::fabs(full.writeAndRead(1000.0f) - 1000.0f), 1e-3f);
}

// ---------------------------------------------------------------------------------------------
// hermiteInterpolate

struct HermiteCase
{
    // The curve runs from x0 to x1 as the fraction goes from 0 to 1; xm1 and x2 are the outer
    // neighbours that set the slopes.
    float xm1, x0, x1, x2;
};

class HermiteEnds : public ::testing::TestWithParam<HermiteCase>
{
};

TEST_P(HermiteEnds, HitsX0AtZeroAndX1AtOneAndMatchesCatmullRom)
{
    const auto& c = GetParam();
    // Exact, because whole-sample delays depend on it: with a fraction of 0 the line must hand
    // back the stored sample bit for bit.
    EXPECT_EQ(hermiteInterpolate(c.xm1, c.x0, c.x1, c.x2, 0.0f), c.x0);
    // Rounding error grows with the largest tap, not with the result. For the case containing -100
    // the sum is about 110.5, so the tolerance becomes about 1.1e-4.
    const float scale = std::fabs(c.xm1) + std::fabs(c.x0) + std::fabs(c.x1) + std::fabs(c.x2);
    EXPECT_NEAR(hermiteInterpolate(c.xm1, c.x0, c.x1, c.x2, 1.0f), c.x1, 1e-6f * scale);
    for (float f : { 0.25f, 0.5f, 0.8f })
    {
        // The textbook Catmull-Rom form, p0..p3 = xm1, x0, x1, x2, in double.
        const double p0 = c.xm1, p1 = c.x0, p2 = c.x1, p3 = c.x2, t = f;
        const double expected = 0.5 * (2 * p1 + (-p0 + p2) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t * t
                                       + (-p0 + 3 * p1 - 3 * p2 + p3) * t * t * t);
        EXPECT_NEAR(hermiteInterpolate(c.xm1, c.x0, c.x1, c.x2, f), expected, 1e-6 * scale) << f;
    }
}

INSTANTIATE_TEST_SUITE_P(DspBlocks, HermiteEnds,
                         ::testing::Values(HermiteCase { 0.0f, 1.0f, 0.0f, 0.0f }, HermiteCase { 1.0f, 2.0f, 3.0f, 4.0f },
                                           HermiteCase { -0.3f, 0.7f, -0.9f, 0.2f },
                                           HermiteCase { 1e-3f, -2.5f, 8.0f, -100.0f }));

TEST(HermiteInterpolate, KnownMidpoint)
{
    // The weight of x0 halfway: 0.5 x (2 - 5 x 0.25 + 3 x 0.125) = 9/16.
    EXPECT_FLOAT_EQ(hermiteInterpolate(0.0f, 1.0f, 0.0f, 0.0f, 0.5f), 0.5625f);
}

// ---------------------------------------------------------------------------------------------
// TriangleLfo

TEST(TriangleLfo, QuarterStepsFromPhaseZero)
{
    TriangleLfo lfo;
    lfo.prepare(4.0f);
    lfo.setRate(1.0f);
    ASSERT_EQ(lfo.increment, 0.25f);
    // next() advances the phase first and then returns 4 x |phase| - 1: 0.25 gives 0, 0.5 gives 1,
    // 0.75 wraps to -0.25 and gives 0, and 0 gives -1. Quarters are exact in binary, so both
    // tables are compared without tolerance.
    const float expected[] = { 0.0f, 1.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f, -1.0f };
    const float phases[] = { 0.25f, 0.5f, -0.25f, 0.0f, 0.25f, 0.5f, -0.25f, 0.0f };
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(lfo.next(), expected[i]) << i;
        EXPECT_EQ(lfo.phase, phases[i]) << i;
    }
}

TEST(TriangleLfo, RateZeroHoldsAndPrepareKeepsThePhase)
{
    TriangleLfo lfo;
    lfo.prepare(44100.0f);
    lfo.setRate(3.0f);
    // Moves the phase off zero, to about 0.084, so that a prepare() which reset it would be
    // noticed.
    for (int i = 0; i < 1234; ++i)
        lfo.next();
    const float phase = lfo.phase;
    lfo.prepare(96000.0f);
    EXPECT_EQ(lfo.phase, phase);
    lfo.setRate(0.0f);
    // With an increment of 0 the first call already returns the value of the kept phase, which
    // serves as the reference for the rest.
    const float held = lfo.next();
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(lfo.next(), held);
}

TEST(TriangleLfo, ContinuousBoundedAndPeriodic)
{
    TriangleLfo lfo;
    lfo.prepare(48000.0f);
    lfo.setRate(7.0f);
    float previous = -1.0f; // output at phase 0
    float lowest = 1.0f, highest = -1.0f;
    for (int i = 0; i < 48000; ++i)
    {
        const float tri = lfo.next();
        ASSERT_GT(lfo.phase, -0.5f);
        ASSERT_LE(lfo.phase, 0.5f);
        // The triangle climbs 4 units per cycle of phase, so one step is at most 4 x 7 / 48000,
        // about 0.00058. The wrap from 0.5 to -0.5 must obey this too, as both ends have the same
        // magnitude.
        ASSERT_LE(std::fabs(tri - previous), 4.0f * lfo.increment + 1e-5f) << i;
        lowest = std::min(lowest, tri);
        highest = std::max(highest, tri);
        previous = tri;
    }
    // Samples need not hit the peaks, but they miss them by less than one step of 0.00058, inside
    // the tolerance.
    EXPECT_NEAR(lowest, -1.0f, 1e-3f);
    EXPECT_NEAR(highest, 1.0f, 1e-3f);
    // Seven whole cycles in one second bring the phase back to (about) zero.
    EXPECT_NEAR(lfo.phase, 0.0f, 1e-3f);
}

// ---------------------------------------------------------------------------------------------
// padeTanh, sCurveMix, midiNoteToHz

struct ValueCase
{
    // Shared by the padeTanh and midiNoteToHz tables; a tolerance of 0 demands the exact float.
    float x;
    float expected;
    float tolerance;
};

class PadeTanhValues : public ::testing::TestWithParam<ValueCase>
{
};

TEST_P(PadeTanhValues, KnownValuesAndOddSymmetry)
{
    const auto& c = GetParam();
    // The table agrees with x (27 + x^2) / (27 + 9 x^2): 1 gives 28 / 36 and 3 gives exactly 1.
    // There is no clamp beyond that, so 5 gives 5 x 52 / 252 = 1.0317.
    EXPECT_NEAR(padeTanh(c.x), c.expected, c.tolerance) << c.x;
    EXPECT_EQ(padeTanh(-c.x), -padeTanh(c.x)) << c.x;
}

INSTANTIATE_TEST_SUITE_P(DspBlocks, PadeTanhValues,
                         ::testing::Values(ValueCase { 0.0f, 0.0f, 0.0f }, ValueCase { 1.0f, 0.777778f, 1e-6f },
                                           ValueCase { 3.0f, 1.0f, 0.0f }, ValueCase { 5.0f, 1.0317f, 1e-4f },
                                           ValueCase { 10.0f, 1.37f, 1e-3f }, ValueCase { 0.1f, 0.0997047f, 1e-7f }));

TEST(PadeTanh, NeverAGainAboveOneAndTendsToOneNinth)
{
    // Geometric steps of 5 % cover small and large inputs evenly. Callers may count on a gain of
    // at most one, but not on a bounded output, which goes on growing at about x / 9.
    for (float x = 1e-4f; x < 1000.0f; x *= 1.05f)
        ASSERT_LE(padeTanh(x), x * (1.0f + 1e-6f)) << x;
    EXPECT_NEAR(padeTanh(1e5f) / 1e5f, 1.0f / 9.0f, 1e-6f);
}

struct MixCase
{
    float m;
    float dry;
    float wet;
};

class SCurveMixValues : public ::testing::TestWithParam<MixCase>
{
};

TEST_P(SCurveMixValues, GainsAtKnownPositions)
{
    const auto& c = GetParam();
    const MixGains g = sCurveMix(c.m);
    // The expected gains are 64ths and thus exact floats. They agree with dry = 1 - s^2 and wet =
    // 1 - (1 - s)^2, where s = 2 m^2 up to the middle: m = 0.25 gives s = 1/8, dry 63/64 and wet
    // 15/64.
    EXPECT_EQ(g.dryGain, c.dry) << c.m;
    EXPECT_EQ(g.wetGain, c.wet) << c.m;
    // Mirror law: the dry gain at m is the wet gain at 1 - m.
    EXPECT_EQ(sCurveMix(1.0f - c.m).dryGain, c.wet) << c.m;
}

INSTANTIATE_TEST_SUITE_P(DspBlocks, SCurveMixValues,
                         ::testing::Values(MixCase { 0.0f, 1.0f, 0.0f }, MixCase { 0.25f, 0.984375f, 0.234375f },
                                           MixCase { 0.5f, 0.75f, 0.75f }, MixCase { 0.75f, 0.234375f, 0.984375f },
                                           MixCase { 1.0f, 0.0f, 1.0f }));

TEST(SCurveMix, MonotoneAndSlowAtTheEnds)
{
    MixGains previous = sCurveMix(0.0f);
    for (int i = 1; i <= 1000; ++i)
    {
        const MixGains g = sCurveMix(i / 1000.0f);
        ASSERT_LE(g.dryGain, previous.dryGain + 1e-6f) << i;
        ASSERT_GE(g.wetGain, previous.wetGain - 1e-6f) << i;
        // The two gains together do not dip below 1 anywhere on the travel; in the middle they add
        // up to 0.75 + 0.75 = 1.5.
        ASSERT_GE(g.dryGain + g.wetGain, 1.0f - 1e-6f) << i;
        previous = g;
    }
    // The first tenth of the travel moves the dry gain by less than 1 %.
    EXPECT_GT(sCurveMix(0.1f).dryGain, 0.99f);
}

class MidiNoteToHzValues : public ::testing::TestWithParam<ValueCase>
{
};

TEST_P(MidiNoteToHzValues, KnownNotes)
{
    const auto& c = GetParam();
    // Note 69 is pinned to 439.9993 within 0.0002, so an exact 440 would fail: the table records
    // the approximation's own value. Note 0 must return its base frequency exactly.
    EXPECT_NEAR(midiNoteToHz(c.x), c.expected, c.tolerance) << c.x;
}

INSTANTIATE_TEST_SUITE_P(DspBlocks, MidiNoteToHzValues,
                         ::testing::Values(ValueCase { 69.0f, 439.9993f, 2e-4f }, ValueCase { 60.0f, 261.6252f, 1e-4f },
                                           ValueCase { 0.0f, 8.175799f, 0.0f }, ValueCase { 12.0f, 16.351597f, 1e-4f },
                                           ValueCase { 127.0f, 12543.81f, 0.05f }));

TEST(MidiNoteToHz, RealValuedNotesFollowEqualTemperament)
{
    // The step of 0.37 visits mostly fractional notes and the range runs past both ends of MIDI's
    // 0 to 127, so neither rounding to whole notes nor clamping to that range would pass.
    for (float n = -12.0f; n <= 130.0f; n += 0.37f)
    {
        const double exact = 440.0 * std::pow(2.0, (n - 69.0) / 12.0);
        // A relative error of 2e-5 is about 0.035 cents, or 0.009 Hz at 440 Hz.
        ASSERT_NEAR(midiNoteToHz(n), exact, exact * 2e-5) << n;
    }
}
