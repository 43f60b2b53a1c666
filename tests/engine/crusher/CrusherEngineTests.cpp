/*
 * Tests a bit and rate crusher from its parts up to the whole engine: the filter table and filter,
 * the quantiser, the noise source and the sample-and-hold, then the engine that chains them.
 * Engine tests copy a Settings into the public fields, usually call prepare, let the smoothers
 * settle where steady values matter, and then process blocks in place. Many expectations rest on
 * delays, so the filter's 31 samples and the hold's 2 samples come back in the engine's figures.
 * Some tests read internal state such as the held value, the filter row or the noise seed.
 */
#include "plugins/crusher/engine/CrusherEngine.h"
#include "tests/support/EngineTestRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

using namespace vornel::crusher;

namespace
{
using engine_rig::Channels;
using engine_rig::impulse;
using engine_rig::kInf;
using engine_rig::kNaN;
using engine_rig::run;

// The defaults are the cleanest setting: 16 bits, full rate at 44100 Hz, no bias, dither or filter
// shift, and only the wet path. A test then changes just the fields it is about.
struct Settings
{
    float bias = 0.0f;
    float bits = 16.0f;
    float dither = 0.0f;
    float inputFilterShift = 0.0f;
    float rate = 44100.0f;
    float outputFilterShift = 0.0f;
    float mix = 1.0f;
    bool bypassed = false;
    bool muLaw = false;
};

// Writes every field, so nothing from an earlier setting survives. Mu-law goes through a setter,
// unlike the plain fields.
void apply(CrusherEngine& e, const Settings& s)
{
    e.bias = s.bias;
    e.bits = s.bits;
    e.dither = s.dither;
    e.inputFilterShift = s.inputFilterShift;
    e.rate = s.rate;
    e.outputFilterShift = s.outputFilterShift;
    e.mix = s.mix;
    e.bypassed = s.bypassed;
    e.setMuLaw(s.muLaw);
}

// Lets the cutoff and mix smoothers settle on silence.
void settle(CrusherEngine& e, int numChannels, double seconds, double sampleRate)
{
    engine_rig::runSilence(e, static_cast<int>(seconds * sampleRate), 256, numChannels);
}

// Compares magnitudes, so a negative peak counts too. On a tie the first index wins, and an empty
// vector gives 0.
int indexOfLargest(const std::vector<float>& x)
{
    return (int) (std::max_element(x.begin(), x.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); })
                  - x.begin());
}

// Sets the quantiser up once on construction, so each process call depends only on its arguments;
// r is the noise draw, and tests without dither pass 0.
struct Quantiser
{
    Quantiser(float bits, float bias, float dither) { q.setUp(bias, bits, dither); }
    float process(float x, float r, bool muLaw) const { return q.process(x, r, muLaw); }
    CrusherQuantiser q;
};

// Takes bits first, while setUp takes bias first. Both are floats, so a swapped pair would still
// compile.
Quantiser quantiser(float bits, float bias = 0.0f, float dither = 0.0f)
{
    return Quantiser(bits, bias, dither);
}
} // namespace

//==============================================================================
TEST(CrusherFirTable, TellingRowsMatchTheWindowedSinc)
{
    // tap31 is the centre, tap0 the outer end, and sum the gain for a constant input. Low rows
    // fall well short of 1, as 63 taps are too few for so low a cutoff: row 1 passes only 0.0328.
    struct Row
    {
        int row;
        double tap31, tap30, tap0, sum;
    };
    // The centre tap is row / 1023, the cutoff as a fraction of half the sample rate: 512 / 1023 =
    // 0.5004888.
    const Row rows[] = {
        { 0, 0.0, 0.0, 0.0, 0.0 },
        { 1, 0.0009775171, 0.0009752085, 0.0000780833, 0.03279741 },
        { 10, 0.009775171, 0.009750568, 0.0006691292, 0.320139 },
        { 46, 0.04496579, 0.04471061, -0.0007762661, 0.9649387 },
        { 512, 0.5004888, 0.3175583, -0.0008205144, 0.9991667 },
    };
    for (const auto& r : rows)
    {
        const auto& taps = kLowpassFirTable[(size_t) r.row];
        double sum = 0.0;
        for (float t : taps)
            sum += t;
        // Each limit adds a small absolute part to a relative one, since row 0 expects exact zeros
        // and a purely relative limit would allow no error there. The tiny outer tap gets a looser
        // relative part.
        EXPECT_NEAR(taps[31], r.tap31, 1e-9 + std::fabs(r.tap31) * 1e-6) << "row " << r.row;
        EXPECT_NEAR(taps[30], r.tap30, 1e-9 + std::fabs(r.tap30) * 1e-6) << "row " << r.row;
        EXPECT_NEAR(taps[0], r.tap0, 1e-10 + std::fabs(r.tap0) * 1e-5) << "row " << r.row;
        EXPECT_NEAR(sum, r.sum, 1e-6) << "row " << r.row;
    }

    // The last row is a plain delay: its off-centre taps are zero up to how pi is rounded.
    const auto& last = kLowpassFirTable[1023];
    EXPECT_EQ(last[31], 1.0f);
    for (int n = 0; n < kFirTaps; ++n)
    {
        if (n == 31)
            continue;
        EXPECT_NEAR(last[(size_t) n], 0.0f, 1e-12f) << "tap " << n;
    }
}

TEST(CrusherFirTable, EveryRowIsSymmetricAboutTheCentreTap)
{
    // Mirrored taps, n against 62 - n, give every frequency the same delay of 31 samples. The
    // engine's fixed path delays depend on this, so the comparison is exact.
    for (int row = 0; row < kFirRows; ++row)
        for (int n = 0; n < kFirCentreTap; ++n)
        {
            ASSERT_EQ(kLowpassFirTable[(size_t) row][(size_t) n], kLowpassFirTable[(size_t) row][(size_t) (62 - n)])
                << "row " << row << " tap " << n;
        }
}

TEST(CrusherFirLowpass, ImpulseResponseIsTheTableRow)
{
    for (int row : { 1, 46, 512, 1023 })
    {
        FirLowpass f;
        f.prepare(44100.0f);
        std::vector<float> out;
        // 130 samples run past the 63 taps more than twice over, so an impulse that stayed in the
        // history or came round again would show up as a nonzero tail.
        for (int i = 0; i < 130; ++i)
            out.push_back(f.process(i == 0 ? 1.0f : 0.0f, row));
        for (int n = 0; n < kFirTaps; ++n)
            ASSERT_FLOAT_EQ(out[(size_t) n], kLowpassFirTable[(size_t) row][(size_t) n]) << "row " << row << " tap " << n;
        for (size_t n = kFirTaps; n < out.size(); ++n)
            ASSERT_EQ(out[n], 0.0f) << "row " << row << " sample " << n;
    }
}

TEST(CrusherFirLowpass, CutoffSelectsTheRowBelowIt)
{
    struct Case
    {
        float sampleRate, cutoffHz;
        int row;
    };
    // The expected rows follow cutoff / (sampleRate / 2) * 1024, rounded down and held to 0..1023.
    // 22050 Hz at 48000 Hz gives 940.8, so row 940; 21 Hz at 44100 Hz gives 0.98, so row 0. At
    // half the sample rate the result is 1024, which the upper limit brings to 1023.
    const Case cases[] = {
        { 44100.0f, 22050.0f, 1023 }, { 48000.0f, 22050.0f, 940 }, { 44100.0f, 22.05f, 1 },
        { 44100.0f, 21.0f, 0 },       { 44100.0f, 0.0f, 0 },       { 44100.0f, -5.0f, 0 },
        { 96000.0f, 1e9f, 1023 },
    };
    for (const auto& c : cases)
    {
        FirLowpass f;
        f.prepare(c.sampleRate);
        EXPECT_EQ(f.rowFor(c.cutoffHz), c.row) << c.cutoffHz << " Hz at " << c.sampleRate;
    }
}

//==============================================================================
TEST(CrusherQuantiserTest, FastExp2IsExactForWholeBitsAndCloseBetween)
{
    // Whole bit depths must be exact, because the number of output values is derived from this
    // power; depths in between may be off by one part in a thousand.
    for (int b = 1; b <= 16; ++b)
        EXPECT_EQ(fastExp2((float) b), (float) (1 << b)) << b;
    for (float x : { 1.25f, 3.5f, 7.9f, 15.5f })
        EXPECT_NEAR(fastExp2(x) / std::exp2(x), 1.0f, 1e-3f) << x;
}

// Without mu-law the quantiser yields 2^bits values k * (2/L) * gain, k from -2^(bits-1) to
// 2^(bits-1) - 1, the lowest at -1.
TEST(CrusherQuantiserTest, YieldsTwoToTheBitsLevels)
{
    for (float bits : { 1.0f, 2.0f, 3.0f, 5.0f, 8.0f })
    {
        const auto q = quantiser(bits);
        const float levels = std::exp2(bits) - 1.0f;
        const float gain = 1.0f - 0.75f / levels;
        // The set drops duplicates and sorts, so its size is the number of distinct outputs and
        // walking through it meets them in rising order, in step with k.
        std::set<float> seen;
        // Steps of 1/4000 are fine enough to hit each value: at 8 bits the boundaries lie 2/255
        // apart, about 31 inputs each.
        for (int i = -4000; i <= 4000; ++i)
            seen.insert(q.process((float) i / 4000.0f, 0.0f, false));
        const int expectedCount = 1 << (int) bits;
        ASSERT_EQ((int) seen.size(), expectedCount) << bits << " bits";
        int k = -expectedCount / 2;
        for (float value : seen)
            EXPECT_FLOAT_EQ(value, (float) k++ * (2.0f / levels) * gain) << bits << " bits";
        EXPECT_EQ(q.process(-1.0f, 0.0f, false), *seen.begin());
        EXPECT_EQ(q.process(-7.0f, 0.0f, false), *seen.begin()) << "input clamps to -1";
        EXPECT_EQ(q.process(kInf, 0.0f, false), *seen.rbegin());
    }
}

TEST(CrusherQuantiserTest, ZeroStaysZeroAndBoundariesGoOneValueLower)
{
    // Silence must stay silent. Without bias, 0 lies on a boundary, and taking the value below
    // would turn silence into a constant offset.
    for (float bits : { 1.0f, 3.0f, 8.0f, 16.0f })
        for (float bias : { 0.0f, 0.3f, 1.0f })
            EXPECT_EQ(quantiser(bits, bias).process(0.0f, 0.0f, false), 0.0f) << bits << " bits, bias " << bias;

    // Bits 1: L = 1, so above 0 gives 0 and at or below 0 gives -0.5.
    const auto one = quantiser(1.0f);
    EXPECT_EQ(one.process(0.5f, 0.0f, false), 0.0f);
    EXPECT_EQ(one.process(-1e-6f, 0.0f, false), -0.5f);

    // Bits 3 (L = 7): 2/7 sits on a boundary (v L / 2 = 1) and goes to 0.
    const auto three = quantiser(3.0f);
    const float gain = 1.0f - 0.75f / 7.0f;
    EXPECT_EQ(three.process(0.5f, 0.0f, false), (2.0f / 7.0f) * gain);
    EXPECT_EQ(three.process(0.2f, 0.0f, false), 0.0f);
}

// Bias b moves every boundary down by b half-spacings: b = 1 puts them halfway between values.
TEST(CrusherQuantiserTest, BiasShiftsTheBoundaries)
{
    const float gain = 1.0f - 0.75f / 7.0f;
    struct Case
    {
        float bias, x, expected;
    };
    // In half-spacings of 1/7, bias 1 moves the boundary at 0 to -0.143. So -0.1 is now above it
    // and gives 0, while without bias it falls to the value below.
    const Case cases[] = {
        { 0.0f, -0.1f, -(2.0f / 7.0f) * gain }, { 1.0f, -0.1f, 0.0f },
        { 1.0f, -0.15f, -(2.0f / 7.0f) * gain }, // below -1/7, the boundary at bias 1
        { 0.5f, -0.1f, -(2.0f / 7.0f) * gain },  // the boundary at -1/14
        { 0.5f, -0.05f, 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_EQ(quantiser(3.0f, c.bias).process(c.x, 0.0f, false), c.expected) << "bias " << c.bias << " x " << c.x;
}

// The noise enters scaled by bias * dither / L: no bias, no dither.
TEST(CrusherQuantiserTest, DitherNoiseScalesWithBias)
{
    struct Case
    {
        float bias, dither;
        bool changes;
    };
    const Case cases[] = { { 0.0f, 1.0f, false }, { 1.0f, 0.0f, false }, { 1.0f, 1.0f, true }, { 0.5f, 0.5f, true } };
    for (const auto& c : cases)
    {
        const auto q = quantiser(4.0f, c.bias, c.dither);
        // Just above a boundary once the bias offset is added (spacing 2/15).
        const float x = (6.0f - c.bias) / 15.0f + 0.001f;
        // With the offset added, the input is 0.401, just over the boundary at 6/15 = 0.4. Noise
        // reaches down by bias * dither / 15, which is 0.0167 even for 0.5 and 0.5, far more than
        // the 0.001 margin. The output therefore switches between values whenever noise is active.
        std::set<float> seen;
        NoiseGenerator noise;
        for (int i = 0; i < 1000; ++i)
            seen.insert(q.process(x, noise.next(), false));
        EXPECT_EQ(seen.size() > 1, c.changes) << "bias " << c.bias << " dither " << c.dither;
    }
}

TEST(CrusherQuantiserTest, MuLaw)
{
    // Zero does not stay zero: the expander's step lands below it.
    EXPECT_NEAR(quantiser(8.0f).process(0.0f, 0.0f, true), -0.003824f, 2e-6f);
    // 256^(1/255) is 1.02198, so the first term is 0.0000862. Less 1/255 = 0.0039216 and times the
    // gain 0.99706, that is -0.003824, the figure checked above.
    const float expected = ((std::pow(256.0f, 1.0f / 255.0f) - 1.0f) / 255.0f - 1.0f / 255.0f) * (1.0f - 0.75f / 255.0f);
    EXPECT_NEAR(quantiser(8.0f).process(0.0f, 0.0f, true), expected, 1e-7f);

    // Still 2^bits values, rising with the input, fine near zero and coarse near full scale.
    const auto q = quantiser(8.0f);
    std::set<float> seen;
    float previous = -2.0f;
    // The input step must be finer than the smallest spacing, which lies near zero; otherwise
    // values would be skipped and the count would fall below 256.
    for (int i = -20000; i <= 20000; ++i)
    {
        const float y = q.process((float) i / 20000.0f, 0.0f, true);
        ASSERT_GE(y, previous) << i;
        previous = y;
        seen.insert(y);
    }
    ASSERT_EQ(seen.size(), 256u);
    const std::vector<float> levels(seen.begin(), seen.end());
    // Indexes 127 and 128 are the middle of the 256 sorted values, where the curve is finest; 254
    // and 255 are the top pair, where it is coarsest.
    const float spacingAtZero = levels[128] - levels[127];
    const float spacingAtTop = levels[255] - levels[254];
    EXPECT_LT(spacingAtZero * 100.0f, spacingAtTop);
    EXPECT_NEAR(q.process(0.5f, 0.0f, true), 0.5f, spacingAtTop);
}

TEST(CrusherNoise, SequenceAndRange)
{
    NoiseGenerator n;
    // The first draw advances a seed of 1 once: 69069 + 1234567 = 1303636. Read as a signed 32-bit
    // number and scaled by 2^-31, that is about 0.0006. Unsigned arithmetic lets later steps wrap
    // around.
    EXPECT_EQ(n.next(), (float) (int32_t) (1u * 69069u + 1234567u) * 0x1p-31f);
    float lo = 1.0f, hi = -1.0f;
    for (int i = 0; i < 100000; ++i)
    {
        const float r = n.next();
        lo = std::min(lo, r);
        hi = std::max(hi, r);
    }
    EXPECT_GE(lo, -1.0f);
    EXPECT_LT(hi, 1.0f);
    // The draws must also come within 1% of both ends; bounds alone would accept a generator stuck
    // near zero.
    EXPECT_LT(lo, -0.99f);
    EXPECT_GT(hi, 0.99f);
}

//==============================================================================
TEST(CrusherSampleHold, FullRateRepeatsTheInputTwoSamplesBack)
{
    SampleHold h;
    h.prepare(44100.0f);
    h.setRate(44100.0f);
    std::vector<float> in, out;
    for (int i = 0; i < 64; ++i)
    {
        in.push_back(std::sin(0.3f * (float) i));
        out.push_back(h.process(in.back()));
    }
    EXPECT_EQ(out[0], 0.0f);
    // Starts at 2 because in[i - 2] does not exist before that; the earlier outputs come from the
    // zeroed state.
    for (size_t i = 2; i < in.size(); ++i)
        EXPECT_NEAR(out[i], in[i - 2], 1e-6f) << i;
}

// One new step per fs / rate samples; between steps the output holds.
TEST(CrusherSampleHold, StepsAtTheTargetRate)
{
    for (float rateHz : { 22050.0f, 11025.0f, 4410.0f, 1000.0f, 44.1f })
    {
        SampleHold h;
        h.prepare(44100.0f);
        h.setRate(rateHz);
        const int length = 44100;
        int steps = 0;
        float lastHeld = 0.0f;
        for (int i = 0; i < length; ++i)
        {
            // The input keeps moving, so a new step can be recognised by a change in held. With a
            // constant input the steps would pass unseen.
            const float y = h.process(std::sin(0.001f * (float) i) * 0.5f + 0.25f);
            if (h.held != lastHeld)
            {
                ++steps;
                // The step sample averages the old and the new step over the period.
                EXPECT_NEAR(y, (1.0f - h.fraction) * h.previousHeld + h.fraction * h.held, 1e-6f);
            }
            else
                EXPECT_EQ(y, h.held);
            lastHeld = h.held;
        }
        const float expected = rateHz * (float) length / 44100.0f;
        // Allows one step for where the count begins and ends, plus one in ten thousand: 22050
        // steps may be off by 3.2, while 44.1 steps may be off by barely more than 1.
        EXPECT_NEAR((float) steps, expected, 1.0f + expected * 1e-4f) << rateHz << " Hz";
    }
}

TEST(CrusherSampleHold, RatioIsClampedToOneSampleAndTheHostRate)
{
    SampleHold h;
    h.prepare(48000.0f);
    // A rate of 0 still gives a ratio of one step per second, so the hold keeps moving instead of
    // freezing.
    h.setRate(0.0f);
    EXPECT_FLOAT_EQ(h.ratio, 1.0f / 48000.0f);
    h.setRate(96000.0f);
    EXPECT_EQ(h.ratio, 1.0f);
    // NaN ends up at the upper limit. If it were stored, it would spread into everything derived
    // from the ratio.
    h.setRate(kNaN);
    EXPECT_EQ(h.ratio, 1.0f);
}

//==============================================================================
// At 44.1 kHz, full rate and 16 bits the wet path is the quantised input 64 samples late; the
// dry path is 65 samples late at every host rate.
TEST(CrusherEngineTest, CleanPathDelays)
{
    struct Case
    {
        double sampleRate;
        float mix;
        int expectedIndex;
    };
    // The wet delay is the sum of its parts: 31 samples per filter and 2 for the hold, 31 + 2 + 31
    // = 64. It is tested only at 44100 Hz, where the filters use the plain-delay row; at 48000 Hz
    // row 940 would spread the impulse.
    const Case cases[] = {
        { 44100.0, 1.0f, 64 }, { 44100.0, 0.0f, 65 }, { 48000.0, 0.0f, 65 },
        { 96000.0, 0.0f, 65 }, { 192000.0, 0.0f, 65 }, { 22050.0, 0.0f, 65 },
    };
    for (const auto& c : cases)
    {
        CrusherEngine e;
        Settings s;
        s.mix = c.mix;
        apply(e, s);
        e.prepare(c.sampleRate);
        // Without this second of silence the impulse would meet a cutoff and mix still on their
        // way to their targets.
        settle(e, 2, 1.0, c.sampleRate);
        auto x = impulse(2, 300, 10, 0.5f);
        run(e, x, 64);
        for (const auto& ch : x)
        {
            ASSERT_EQ(indexOfLargest(ch), 10 + c.expectedIndex) << c.sampleRate << " Hz, mix " << c.mix;
            const float expected = c.mix == 1.0f ? quantiser(16.0f).process(0.5f, 0.0f, false) : 0.5f;
            // The float mix smoother stalls a few ulps below 1, which leaks a trace of the dry path.
            EXPECT_NEAR(ch[(size_t) (10 + c.expectedIndex)], expected, 2e-5f);
        }
    }
}

TEST(CrusherEngineTest, FilterRowsFollowRateAndShifts)
{
    struct Case
    {
        double sampleRate;
        float rate, inputShift, outputShift;
        int inputRow, outputRow;
    };
    // The expected cutoff is half the rate, shifted in semitones. At 8000 Hz a shift of -12 gives
    // 2000 Hz, and 2000 / 22050 * 1024 = 92.9 is row 92; +12 gives 8000 Hz, 371.5 and row 371. A
    // shift of -60 from 22.05 Hz falls below the first row and ends at 0.
    const Case cases[] = {
        { 44100.0, 44100.0f, 0.0f, 0.0f, 1023, 1023 }, { 48000.0, 44100.0f, 0.0f, 0.0f, 940, 940 },
        { 44100.0, 44.1f, 0.0f, 0.0f, 1, 1 },          { 44100.0, 8000.0f, -12.0f, 12.0f, 92, 371 },
        { 44100.0, 44.1f, -60.0f, 60.0f, 0, 32 },
    };
    for (const auto& c : cases)
    {
        CrusherEngine e;
        Settings s;
        s.rate = c.rate;
        s.inputFilterShift = c.inputShift;
        s.outputFilterShift = c.outputShift;
        apply(e, s);
        e.prepare(c.sampleRate);
        // The row follows the smoothed cutoff, so it is read only after three seconds, when the
        // row has stopped moving.
        settle(e, 2, 3.0, c.sampleRate);
        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_EQ(e.inputFilters[ch].row, c.inputRow) << c.rate << " Hz, shift " << c.inputShift;
            EXPECT_EQ(e.outputFilters[ch].row, c.outputRow) << c.rate << " Hz, shift " << c.outputShift;
        }
    }
}

TEST(CrusherEngineTest, LowestRateStepsAboutEveryThousandSamples)
{
    CrusherEngine e;
    Settings s;
    s.rate = 44.1f;
    apply(e, s);
    e.prepare(44100.0);
    // Counted over the second second, once the filters have opened from silence.
    int steps = 0;
    float lastHeld = 0.0f;
    for (int i = 0; i < 2 * 44100; ++i)
    {
        // A rising ramp makes each new step differ from the last. Blocks of one sample let the
        // test look at held after every sample.
        float l = (float) i / 88200.0f, r = l;
        float* p[2] = { &l, &r };
        e.process(p, 2, 1);
        if (i >= 44100)
            steps += e.sampleHolds[0].held != lastHeld ? 1 : 0;
        // Updated during the first second too, so the first counted sample is compared with its
        // direct predecessor.
        lastHeld = e.sampleHolds[0].held;
    }
    // 44.1 steps per second means one step per 1000 samples, so 44 or 45 fall into the counted
    // second depending on phase.
    EXPECT_NEAR((double) steps, 44.0, 1.0);
}

TEST(CrusherEngineTest, EffectOffDelaysTheInputAndLeavesTheMeters)
{
    // There are two ways to be off: the engine's own flag with process, or the host calling
    // processBypassed with that flag clear. Both must behave alike.
    for (bool hostBypass : { false, true })
    {
        CrusherEngine e;
        Settings s;
        s.bypassed = ! hostBypass;
        apply(e, s);
        e.prepare(44100.0);
        Channels x(2, std::vector<float>(1000));
        for (size_t i = 0; i < x[0].size(); ++i)
        {
            x[0][i] = std::sin(0.05f * (float) i);
            x[1][i] = -0.5f * x[0][i];
        }
        const Channels in = x;
        std::vector<float*> p { x[0].data(), x[1].data() };
        if (hostBypass)
        {
            for (int start = 0; start < 1000; start += 100)
            {
                float* q[2] = { p[0] + start, p[1] + start };
                e.processBypassed(q, 2, 100);
            }
        }
        else
        {
            run(e, x, 100);
        }
        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < x[ch].size(); ++i)
                ASSERT_EQ(x[ch][i], i < 65 ? 0.0f : in[ch][i - 65]) << "host bypass " << hostBypass << " sample " << i;
        EXPECT_EQ(e.inputPeakLeft.load(), 0.0f);
        EXPECT_EQ(e.outputPeakRight.load(), 0.0f);
        EXPECT_EQ(e.noise.seed, 1u) << "no draws while off";
    }
}

// Leaving the effect off restarts the wet path from zeroed filters and holds, while the dry
// path carries on without a gap.
TEST(CrusherEngineTest, LeavingEffectOffRestartsTheWetPath)
{
    CrusherEngine e;
    Settings s;
    // With only the dry path in the output, a gap or jump in it cannot hide behind the wet signal.
    s.mix = 0.0f;
    s.rate = 3000.0f;
    apply(e, s);
    e.prepare(44100.0);
    Channels x(2, std::vector<float>(2000));
    for (size_t i = 0; i < x[0].size(); ++i)
        x[0][i] = x[1][i] = std::sin(0.01f * (float) i);
    const Channels in = x;
    std::vector<float*> p { x[0].data(), x[1].data() };
    e.process(p.data(), 2, 1000);
    // Shows that the hold carries real signal, so the zeros found later prove a reset and not an
    // idle wet path.
    EXPECT_NE(e.sampleHolds[0].held, 0.0f);
    e.bypassed = true;
    float* second[2] = { p[0] + 1000, p[1] + 1000 };
    e.process(second, 2, 500);
    EXPECT_NE(e.sampleHolds[0].held, 0.0f) << "frozen while off";
    e.bypassed = false;
    float* third[2] = { p[0] + 1500, p[1] + 1500 };
    // One sample is enough: the restart happens on entry to the first block with the effect back
    // on, before that sample is processed.
    e.process(third, 2, 1);
    // Leaves out the last history entry, as the sample just processed may already be stored there.
    for (int i = 0; i < FirLowpass::kHistory - 1; ++i)
        ASSERT_EQ(e.inputFilters[0].line[i], 0.0f) << i;
    EXPECT_EQ(e.sampleHolds[1].h1, 0.0f);
    // Spans all three stretches: on up to 999, off from 1000 to 1499, and on again at 1500.
    for (size_t i = 65; i < 1501; ++i)
        ASSERT_NEAR(x[0][i], in[0][i - 65], 1e-6f) << i;
}

TEST(CrusherEngineTest, NonFiniteInputDoesNotLatch)
{
    const float bad[] = { kNaN, kInf,
                          -kInf };
    for (bool muLaw : { false, true })
        for (float b : bad)
        {
            CrusherEngine e;
            Settings s;
            s.rate = 5000.0f;
            s.bias = 0.5f;
            s.dither = 0.5f;
            s.muLaw = muLaw;
            // A mix between 0 and 1 lets both paths reach the output, so bad values lingering in
            // either one would be seen.
            s.mix = 0.7f;
            apply(e, s);
            e.prepare(44100.0);
            Channels x(2, std::vector<float>(4000));
            for (size_t i = 0; i < x[0].size(); ++i)
                x[0][i] = x[1][i] = 0.5f * std::sin(0.02f * (float) i);
            // Ten bad samples, in the left channel only. The dry path delivers the last of them at
            // 509 + 65 = 574, so from 600 on the output must be finite again.
            for (size_t i = 500; i < 510; ++i)
                x[0][i] = b;
            run(e, x, 128);
            for (size_t i = 600; i < x[0].size(); ++i)
                ASSERT_TRUE(std::isfinite(x[0][i])) << "input " << b << " sample " << i;
            // held outlives the block, so a bad value left there would reach the next one.
            EXPECT_TRUE(std::isfinite(e.sampleHolds[0].held));
        }
}

TEST(CrusherEngineTest, EmptyBlocksAndExtraChannelsAreLeftAlone)
{
    CrusherEngine e;
    apply(e, Settings {});
    float a[4] = { 0.5f, 0.5f, 0.5f, 0.5f };
    float b[4] = { 0.5f, 0.5f, 0.5f, 0.5f };
    float c[4] = { 0.25f, 0.25f, 0.25f, 0.25f };
    float* channels[3] = { a, b, c };
    // Each of these calls must return before doing any work: a null channel list, no channels, no
    // samples, a negative channel count. The unchanged noise seed and meters show that nothing
    // ran.
    e.process(nullptr, 2, 4);
    e.process(channels, 0, 4);
    e.process(channels, 2, 0);
    e.process(channels, -1, 4);
    e.processBypassed(channels, 0, 4);
    EXPECT_EQ(e.noise.seed, 1u);
    EXPECT_EQ(e.inputPeakLeft.load(), 0.0f);
    EXPECT_EQ(a[0], 0.5f);

    e.process(channels, 3, 4);
    // The first channel now starts with 0 because the path delay is far longer than this block of
    // 4. The third channel must keep its contents.
    EXPECT_EQ(a[0], 0.0f);
    for (float v : c)
        EXPECT_EQ(v, 0.25f);
}

TEST(CrusherEngineTest, MonoFeedsBothMeters)
{
    CrusherEngine e;
    apply(e, Settings {});
    std::vector<float> x(200, 0.0f);
    // A negative peak tests that the meters take the magnitude. The 200 samples leave room for the
    // path delay of about 65, so the impulse also comes out within the block and reaches the
    // output meters.
    x[3] = -0.75f;
    float* p[1] = { x.data() };
    e.process(p, 1, (int) x.size());
    EXPECT_EQ(e.inputPeakLeft.load(), 0.75f);
    EXPECT_EQ(e.inputPeakRight.load(), 0.75f);
    EXPECT_GT(e.outputPeakLeft.load(), 0.0f);
    EXPECT_EQ(e.outputPeakLeft.load(), e.outputPeakRight.load());
}

// One draw per channel and sample, left block first; every instance starts its own sequence.
TEST(CrusherEngineTest, EachInstanceOwnsItsDitherSequence)
{
    Settings s;
    s.bias = 1.0f;
    s.dither = 1.0f;
    s.bits = 6.0f;
    CrusherEngine first, second;
    apply(first, s);
    apply(second, s);
    Channels x(2, std::vector<float>(300, 0.3f));
    Channels y = x;
    // The engines run one after the other on equal input. With a shared generator the second would
    // continue where the first stopped, and the outputs would differ.
    run(first, x, 300);
    run(second, y, 300);
    EXPECT_EQ(x, y);
    NoiseGenerator reference;
    // Two channels of 300 samples take 600 draws; equal seeds prove that count exactly.
    for (int i = 0; i < 600; ++i)
        reference.next();
    EXPECT_EQ(first.noise.seed, reference.seed);
}
