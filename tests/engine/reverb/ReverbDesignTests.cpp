// The reverb's control laws: what Size, Lo, Hi and Position set, read as tables.

#include "plugins/reverb/engine/ReverbDesign.h"
#include "shared/dsp/DspBlocks.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Within a relative tolerance (the expected figures carry four or five digits).
void expectNear(double actual, double expected, double relative, const char* what, int index = -1)
{
    // The index stays -1 for a single figure, so only array figures add theirs to the message, as
    // in "diffuser 3". The margin scales with the expected value: at 1e-3, an expected 1000.0 may
    // be off by 1.0, while an expected 0 would have to match exactly.
    EXPECT_NEAR(actual, expected, std::fabs(expected) * relative) << what << (index >= 0 ? " " : "")
                                                                  << (index >= 0 ? std::to_string(index) : "");
}

// One row of the table. Delays are in milliseconds for reading, while designSize() returns
// seconds, so the test multiplies by 1000 before comparing.
struct SizeCase
{
    float size;
    double predelayMs;
    // At Size 0 the second of these is 4.545 ms, the period of 220 Hz, which the formula below
    // gives for n = 57.
    double inputMs[6];
    double tankLeftMs[4];
    double tankRightMs[4];
    double tankGain;
    double decaySeconds;
    double feedback;
    double wetLevel;
};

// Periods from 1000 / (440 * 2^((n - 69) / 12)) ms at each block's note.
const SizeCase sizeCases[] = {
    { 0.0f, 2.0, { 3.608, 4.545, 5.727, 4.050, 5.102, 6.428 }, { 7.983, 9.493, 11.29, 13.426 },
      { 7.320, 8.705, 10.353, 12.311 }, 0.333, 0.1, 0.4114, 0.7355 },
    { 33.0f, 11.692, { 12.88, 16.22, 20.44, 14.45, 18.21, 22.94 }, { 28.49, 33.88, 40.30, 47.92 },
      { 26.13, 31.07, 36.95, 43.94 }, 0.4797, 0.2198, 0.2364, 0.6979 },
    { 100.0f, 24.0, { 64.8, 81.6, 102.9, 72.7, 91.6, 115.4 }, { 143.4, 170.5, 202.8, 241.1 },
      { 131.5, 156.3, 185.9, 221.1 }, 0.666, 1000.0, 0.9984, 0.3979 },
};

class ReverbSizeDesign : public ::testing::TestWithParam<SizeCase>
{
};

// Each row is checked with EXPECT, so one wrong figure does not hide the others of the same Size.
TEST_P(ReverbSizeDesign, PredelayPeriodsGainDecayFeedbackAndWetLevel)
{
    const auto& c = GetParam();
    const auto d = reverb::designSize(c.size);
    expectNear(d.predelaySeconds * 1000.0, c.predelayMs, 1e-3, "predelay");
    for (int k = 0; k < 6; ++k)
        expectNear(d.inputPeriods[k] * 1000.0, c.inputMs[k], 1e-3, "diffuser", k);
    for (int k = 0; k < 4; ++k)
    {
        expectNear(d.tankLeftPeriods[k] * 1000.0, c.tankLeftMs[k], 1e-3, "tank left", k);
        expectNear(d.tankRightPeriods[k] * 1000.0, c.tankRightMs[k], 1e-3, "tank right", k);
    }
    expectNear(d.tankAllpassGain, c.tankGain, 1e-3, "tank allpass gain");
    expectNear(d.decaySeconds, c.decaySeconds, 1e-3, "decay");
    expectNear(d.feedback, c.feedback, 1e-3, "feedback");
    expectNear(d.wetLevel, c.wetLevel, 1e-3, "wet level");
}

INSTANTIATE_TEST_SUITE_P(Sizes, ReverbSizeDesign, ::testing::ValuesIn(sizeCases));

// A plain TEST can share the suite name because the parameterised one is registered under the
// prefix "Sizes/".
TEST(ReverbSizeDesign, EveryDelayFitsItsLineAtEverySize)
{
    // What each line holds (the engine's maxima) less the 1 ms the modulation adds.
    const double inputMax[6] = { 0.07, 0.09, 0.11, 0.08, 0.10, 0.12 };
    const double tankLeftMax[4] = { 0.15, 0.18, 0.21, 0.25 };
    const double tankRightMax[4] = { 0.14, 0.16, 0.19, 0.23 };
    for (int s = 0; s <= 100; ++s)
    {
        const auto d = reverb::designSize(static_cast<float>(s));
        // The longest predelay in the table is 24 ms, at Size 100, which leaves 1 ms below this
        // limit.
        ASSERT_LE(d.predelaySeconds, 0.025) << "Size " << s;
        // No millisecond is added here: the input diffusers are read at a fixed delay, and the LFO
        // sweeps the tank lines alone.
        for (int k = 0; k < 6; ++k)
            ASSERT_LE(d.inputPeriods[k], inputMax[k]) << "Size " << s;
        for (int k = 0; k < 4; ++k)
        {
            // At Size 100 the fourth left period is 241.1 ms, so with the sweep it needs 242.1 of
            // the 250 ms.
            ASSERT_LE(d.tankLeftPeriods[k] + 0.001, tankLeftMax[k]) << "Size " << s;
            ASSERT_LE(d.tankRightPeriods[k] + 0.001, tankRightMax[k]) << "Size " << s;
        }
        // The tank feeds its output back through this gain, so at 1 or more the sound would never
        // die away. Size 100 comes closest, at 0.9984.
        ASSERT_LT(d.feedback, 1.0f) << "Size " << s;
        ASSERT_GT(d.feedback, 0.0f) << "Size " << s;
    }
}

TEST(ReverbTail, GrowsWithSizeAndStaysFinite)
{
    // Starting from 0 makes the first comparison demand a positive tail at Size 0 as well.
    double previous = 0.0;
    for (int s = 0; s <= 100; s += 5)
    {
        const double tail = reverb::tailSeconds(reverb::designSize(static_cast<float>(s)));
        // Checked before the comparison, because an infinite tail would pass as greater than the
        // previous one.
        ASSERT_TRUE(std::isfinite(tail)) << "Size " << s;
        ASSERT_GT(tail, previous) << "Size " << s;
        // After the loop this holds the tail of Size 100, which the two bounds below test.
        previous = tail;
    }
    // A decay of 1000 s per feedback pass, through a loop many passes long.
    EXPECT_GT(previous, 1000.0);
    EXPECT_LT(previous, 10000.0);
}

// ---------------------------------------------------------------------------------------------
// Shelves: gain at 0 Hz and at the Nyquist frequency

// The steady gain for a constant input (0 Hz) and for one alternating every sample (Nyquist).
struct ShelfResponse
{
    double dc, nyquist;
};

// The first argument passed to process picks one of two filters, 0 for the constant input and 1
// for the alternating one, so neither measurement starts from the other's leftover state.
template <typename Process>
ShelfResponse measure(float sampleRate, Process&& process)
{
    // One second of samples lets the filter settle; only the last output of each run is kept.
    const int settle = static_cast<int>(sampleRate);
    float dc = 0.0f, alternating = 0.0f;
    for (int i = 0; i < settle; ++i)
        dc = process(0, 1.0f);
    for (int i = 0; i < settle; ++i)
        alternating = process(1, (i & 1) ? -1.0f : 1.0f);
    // The alternating run ends on -1 whenever the sample count is even, as it is at the rates used
    // here, so the sign is dropped to leave the gain.
    return { dc, std::fabs(alternating) };
}

struct ShelfCase
{
    float gainDb;
    float sampleRate;
};

class ReverbShelf : public ::testing::TestWithParam<ShelfCase>
{
};

TEST_P(ReverbShelf, LowShelfSetsTheBassHighShelfTheTreble)
{
    const auto& c = GetParam();
    // Decibels to amplitude: -6 dB gives about 0.501 and 12 dB about 3.98.
    const double gain = std::pow(10.0, c.gainDb / 20.0);
    vornel::dsp::OnePoleShelf low[2], high[2];
    for (int k = 0; k < 2; ++k)
    {
        low[k].prepare(c.sampleRate);
        low[k].setLow(reverb::kLowShelfHz, reverb::shelfAmplitude(c.gainDb));
        high[k].prepare(c.sampleRate);
        high[k].setHigh(reverb::kHighShelfHz, reverb::shelfAmplitude(c.gainDb));
    }
    const auto l = measure(c.sampleRate, [&](int k, float x) { return low[k].processLow(x); });
    const auto h = measure(c.sampleRate, [&](int k, float x) { return high[k].processHigh(x); });
    // Each shelf must reach its gain at its own end and stay at 1 at the other. The margin follows
    // the gain, so -12 dB (0.251) is held to about 0.0005.
    EXPECT_NEAR(l.dc, gain, gain * 2e-3);
    EXPECT_NEAR(l.nyquist, 1.0, 2e-3);
    EXPECT_NEAR(h.dc, 1.0, 2e-3);
    EXPECT_NEAR(h.nyquist, gain, gain * 2e-3);
}

INSTANTIATE_TEST_SUITE_P(GainsAndRates, ReverbShelf,
                         ::testing::Values(ShelfCase { -12.0f, 44100.0f }, ShelfCase { -6.0f, 48000.0f },
                                           ShelfCase { -0.7f, 48000.0f }, ShelfCase { 0.0f, 96000.0f },
                                           ShelfCase { 12.0f, 44100.0f }, ShelfCase { -12.0f, 192000.0f },
                                           ShelfCase { 12.0f, 192000.0f }, ShelfCase { -6.0f, 22050.0f }));

// The damping sits inside the feedback loop, so a boost there would work against the decay. A cut
// is halved, -12 dB to -6 dB, and a boost becomes exactly 0 dB: 0.2 gives 0, not 0.1.
TEST(ReverbShelf, DampingOnlyCutsAtHalfTheControl)
{
    const float cases[][2] = { { -12.0f, -6.0f }, { -1.4f, -0.7f }, { 0.0f, 0.0f }, { 0.2f, 0.0f }, { 12.0f, 0.0f } };
    for (const auto& c : cases)
        EXPECT_EQ(reverb::dampingGainDb(c[0]), c[1]) << c[0] << " dB";
}

// ---------------------------------------------------------------------------------------------
// Position law

struct PositionCase
{
    float position;
    bool insert;
    // Given in the order early, late, dry, wet.
    reverb::PositionGains expected;
};

// The insert rows follow 1 - p * p for early and dry and 1 - (1 - p) * (1 - p) for late and wet,
// with p = Position / 100. At 33 that is 1 - 0.1089 = 0.8911 and 1 - 0.4489 = 0.5511. The send
// rows keep dry at 0 and wet at 1 throughout.
const PositionCase positionCases[] = {
    { 0.0f, true, { 1.0f, 0.0f, 1.0f, 0.0f } },       { 33.0f, true, { 0.8911f, 0.5511f, 0.8911f, 0.5511f } },
    { 50.0f, true, { 0.75f, 0.75f, 0.75f, 0.75f } },  { 100.0f, true, { 0.0f, 1.0f, 0.0f, 1.0f } },
    { 0.0f, false, { 1.0f, 0.0f, 0.0f, 1.0f } },      { 33.0f, false, { 0.9526f, 0.3882f, 0.0f, 1.0f } },
    { 50.0f, false, { 0.75f, 0.75f, 0.0f, 1.0f } },   { 100.0f, false, { 0.0f, 1.0f, 0.0f, 1.0f } },
};

TEST(ReverbPosition, InsertMovesDryToWetSendHasNoDry)
{
    for (const auto& c : positionCases)
    {
        const auto g = reverb::positionGains(c.position, c.insert);
        SCOPED_TRACE(testing::Message() << "Position " << c.position << (c.insert ? " insert" : " send"));
        EXPECT_NEAR(g.early, c.expected.early, 1e-4);
        EXPECT_NEAR(g.late, c.expected.late, 1e-4);
        EXPECT_NEAR(g.dry, c.expected.dry, 1e-4);
        EXPECT_NEAR(g.wet, c.expected.wet, 1e-4);
    }
}
} // namespace
