// Filters, prewarp and smoothing of the shared DSP blocks: coefficients at known points and
// responses measured as a host would hear them (steady-state gain of a sine).

#include "shared/dsp/DspBlocks.h"
#include "tests/support/EngineTestRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

using namespace vornel::dsp;

namespace
{
using engine_rig::kInf;
using engine_rig::kNaN;

// Steady-state gain of `process` for a sine of `hz`, measured over a whole number of periods
// after half a second of settling.
template <typename Process>
double sineGain(Process&& process, double fs, double hz)
{
    return engine_rig::measureSine(process, fs, hz, static_cast<int>(fs * 0.5), static_cast<int>(std::ceil(hz * 0.5)) + 4)
        .gain;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// tanApprox

struct TanCase
{
    float x;
    float expected;
    float tolerance;
};

class TanApproxValues : public ::testing::TestWithParam<TanCase>
{
};

TEST_P(TanApproxValues, MatchesKnownValue)
{
    const auto& c = GetParam();
    EXPECT_NEAR(tanApprox(c.x), c.expected, c.tolerance) << "x = " << c.x;
}

INSTANTIATE_TEST_SUITE_P(
    DspBlocks, TanApproxValues,
    ::testing::Values(TanCase { 0.0f, 0.0f, 0.0f },
                      // The one-pole prewarps at 44100 Hz: 48 Hz and the shelf's 2134.23 Hz.
                      TanCase { 3.1415927f / 44100.0f * 48.0f, 0.0034194f, 5e-8f },
                      TanCase { 3.1415927f / 44100.0f * 2134.23f, 0.1532206f, 5e-7f },
                      // At and above the clamp, and NaN / infinity, all land on the clamp value.
                      TanCase { 1.50845f, 3.693908f, 2e-6f }, TanCase { 2.0f, 3.693908f, 2e-6f },
                      TanCase { 100.0f, 3.693908f, 2e-6f }, TanCase { kInf, 3.693908f, 2e-6f },
                      TanCase { kNaN, 3.693908f, 2e-6f }));

TEST(TanApprox, EqualsTangentToSixDigitsInTheAudioRangeAndHasNoLowerClamp)
{
    for (float hz : { 20.0f, 100.0f, 1000.0f, 2134.23f, 3000.0f })
    {
        const float x = 3.1415927f / 44100.0f * hz;
        EXPECT_NEAR(tanApprox(x), std::tan(static_cast<double>(x)), std::tan(static_cast<double>(x)) * 1e-5) << hz;
        EXPECT_EQ(tanApprox(-x), -tanApprox(x)) << hz;
    }
}

// ---------------------------------------------------------------------------------------------
// OnePoleFilter

TEST(OnePoleFilter, GainAtKnownCutoffs)
{
    OnePoleFilter f;
    f.prepare(44100.0f, 48.0f);
    EXPECT_NEAR(f.gain, 0.0034077815f, 1e-9f);
    EXPECT_FLOAT_EQ(f.piOverSampleRate, 3.1415927f / 44100.0f);
    f.prepare(44100.0f, 222.0f);
    EXPECT_NEAR(f.gain, 0.0155698843f, 1e-9f);
}

struct CornerCase
{
    float fs;
    float hz;
};

class OnePoleCorner : public ::testing::TestWithParam<CornerCase>
{
};

TEST_P(OnePoleCorner, LowAndHighPassAreThreeDecibelsDownAtTheCutoff)
{
    const auto& c = GetParam();
    OnePoleFilter lp, hp;
    lp.prepare(c.fs, c.hz);
    hp.prepare(c.fs, c.hz);
    EXPECT_NEAR(sineGain([&](float x) { return lp.process(x); }, c.fs, c.hz), std::sqrt(0.5), 2e-3);
    EXPECT_NEAR(sineGain([&](float x) { return x - hp.process(x); }, c.fs, c.hz), std::sqrt(0.5), 2e-3);
    // A decade above (or close to Nyquist), the response of the bilinear one-pole prewarped at fc.
    const double above = std::min(c.hz * 10.0, c.fs * 0.45);
    const double ratio = std::tan(3.141592653589793 * above / c.fs) / std::tan(3.141592653589793 * c.hz / c.fs);
    OnePoleFilter lp2;
    lp2.prepare(c.fs, c.hz);
    EXPECT_NEAR(sineGain([&](float x) { return lp2.process(x); }, c.fs, above), 1.0 / std::sqrt(1.0 + ratio * ratio),
                2e-3);
}

INSTANTIATE_TEST_SUITE_P(DspBlocks, OnePoleCorner,
                         ::testing::Values(CornerCase { 44100.0f, 48.0f }, CornerCase { 44100.0f, 222.0f },
                                           CornerCase { 48000.0f, 379.52765f }, CornerCase { 96000.0f, 2134.2317f },
                                           CornerCase { 22050.0f, 1000.0f }));

TEST(OnePoleFilter, SettlesOnDcAndNeverDecaysToExactZero)
{
    OnePoleFilter f;
    f.prepare(44100.0f, 48.0f);
    float lp = 0.0f;
    for (int i = 0; i < 44100; ++i)
        lp = f.process(1.0f);
    // Single precision stalls the last few ulps away from the target.
    EXPECT_NEAR(lp, 1.0f, 2e-5f);

    for (int i = 0; i < 44100 * 20; ++i)
        f.process(0.0f);
    // The offset keeps the silent state a normal number.
    EXPECT_NE(f.state, 0.0f);
    EXPECT_GE(std::fabs(f.state), std::numeric_limits<float>::min());
}

TEST(OnePoleFilter, PrepareResetsTheState)
{
    OnePoleFilter f;
    f.prepare(44100.0f, 1000.0f);
    for (int i = 0; i < 100; ++i)
        f.process(1.0f);
    ASSERT_NE(f.state, 0.0f);
    f.prepare(48000.0f, 1000.0f);
    EXPECT_EQ(f.state, 0.0f);
}

// ---------------------------------------------------------------------------------------------
// StateVariableFilter

TEST(StateVariableFilter, CoefficientsOfTheChorusBandLimit)
{
    StateVariableFilter f;
    f.prepare(44100.0f, 6600.0f, 0.292886f);
    EXPECT_NEAR(f.g, 0.47017035f, 1e-7f);
    EXPECT_NEAR(f.k, 1.414228f, 1e-6f);
    EXPECT_NEAR(f.normaliser, 0.530226f, 1e-6f);
    EXPECT_EQ(f.gPlusK, f.g + f.k);
    EXPECT_EQ(f.cutoffHz, 6600.0f);
    EXPECT_EQ(f.resonance, 0.292886f);
}

struct SvfClampCase
{
    float fs;
    float hz;
    float expectedG;
};

class StateVariableClamp : public ::testing::TestWithParam<SvfClampCase>
{
};

TEST_P(StateVariableClamp, CoefficientIsRawPiFcOverFsClamped)
{
    const auto& c = GetParam();
    StateVariableFilter f;
    f.prepare(c.fs, c.hz, 0.292886f);
    EXPECT_NEAR(f.g, c.expectedG, 1e-6f) << c.fs << " Hz, fc " << c.hz;
    EXPECT_TRUE(std::isfinite(f.normaliser));
}

INSTANTIATE_TEST_SUITE_P(DspBlocks, StateVariableClamp,
                         ::testing::Values(SvfClampCase { 96000.0f, 6600.0f, 3.1415927f / 96000.0f * 6600.0f },
                                           // 6600 Hz reaches the limit below about 13746 Hz sample rate.
                                           SvfClampCase { 13700.0f, 6600.0f, 1.50845f },
                                           SvfClampCase { 8000.0f, 6600.0f, 1.50845f },
                                           SvfClampCase { 44100.0f, kNaN, 1.50845f },
                                           SvfClampCase { 44100.0f, -100.0f, 0.0f }));

class StateVariableCorner : public ::testing::TestWithParam<CornerCase>
{
};

// Without a tangent prewarp the analog corner lands at fs/pi * atan(g); there a k = sqrt(2)
// filter is 3 dB down in its low-pass and high-pass, and passes DC in its low-pass.
TEST_P(StateVariableCorner, ButterworthLikeResponseAtTheWarpedCorner)
{
    const auto& c = GetParam();
    StateVariableFilter a, b, dc;
    a.prepare(c.fs, c.hz, 0.292886f);
    b.prepare(c.fs, c.hz, 0.292886f);
    dc.prepare(c.fs, c.hz, 0.292886f);
    const double corner = c.fs / 3.141592653589793 * std::atan(static_cast<double>(a.g));
    const double expected = 1.0 / 1.414228;
    EXPECT_NEAR(sineGain([&](float x) { return a.process(x).lp; }, c.fs, corner), expected, 3e-3);
    EXPECT_NEAR(sineGain([&](float x) { return b.process(x).hp; }, c.fs, corner), expected, 3e-3);
    float lp = 0.0f;
    for (int i = 0; i < 20000; ++i)
        lp = dc.process(1.0f).lp;
    EXPECT_NEAR(lp, 1.0f, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(DspBlocks, StateVariableCorner,
                         ::testing::Values(CornerCase { 44100.0f, 6600.0f }, CornerCase { 48000.0f, 6600.0f },
                                           CornerCase { 96000.0f, 6600.0f }, CornerCase { 44100.0f, 200.0f }));

TEST(StateVariableFilter, OutputsSumToTheInputAndPrepareClearsState)
{
    // hp + k*bp + lp reconstructs the input of a state-variable filter.
    StateVariableFilter f;
    f.prepare(44100.0f, 6600.0f, 0.292886f);
    for (int i = 0; i < 1000; ++i)
    {
        const float x = static_cast<float>(std::sin(i * 0.37) + 0.3 * std::sin(i * 2.1));
        const auto o = f.process(x);
        EXPECT_NEAR(o.hp + f.k * o.bp + o.lp, x, 1e-5f) << i;
    }
    f.prepare(44100.0f, 6600.0f, 0.292886f);
    EXPECT_EQ(f.s1, 0.0f);
    EXPECT_EQ(f.s2, 0.0f);
}

// ---------------------------------------------------------------------------------------------
// ShelvingFilter

struct ShelfCase
{
    const char* name;
    float fs;
    float sqrtGain;
    float gainMinusOne;
};

class ShelvingResponse : public ::testing::TestWithParam<ShelfCase>
{
};

// A first-order shelf through the bilinear transform, prewarped at its one-pole corner:
// |H|^2 = (1 + A^2 r^2) / (1 + r^2) with r the warped frequency over the one-pole corner. It is
// 1 at DC, sqrt(A) (half-way in dB) near the 900 Hz corner and A at Nyquist.
TEST_P(ShelvingResponse, FollowsTheFirstOrderShelfAndReachesAAtNyquist)
{
    const auto& c = GetParam();
    const double a = 1.0 + c.gainMinusOne;
    const double pi = 3.141592653589793;
    const double onePoleHz = 900.0 * c.sqrtGain;
    for (double hz : { 20.0, 300.0, 900.0, 3000.0, 12000.0 })
    {
        ShelvingFilter s;
        s.prepare(c.fs, 900.0f, c.sqrtGain, c.gainMinusOne);
        const double r = std::tan(pi * hz / c.fs) / std::tan(pi * onePoleHz / c.fs);
        const double expected = std::sqrt((1.0 + a * a * r * r) / (1.0 + r * r));
        EXPECT_NEAR(sineGain([&](float x) { return s.process(x); }, c.fs, hz), expected, 2e-3 * expected) << hz;
    }
    ShelvingFilter corner;
    corner.prepare(c.fs, 900.0f, c.sqrtGain, c.gainMinusOne);
    EXPECT_NEAR(sineGain([&](float x) { return corner.process(x); }, c.fs, 900.0), std::sqrt(a), 0.01 * std::sqrt(a));
    // The one-pole low-pass has its zero at Nyquist, so the shelf gives exactly A there.
    ShelvingFilter nyquist;
    nyquist.prepare(c.fs, 900.0f, c.sqrtGain, c.gainMinusOne);
    float y = 0.0f;
    for (int i = 0; i < 20000; ++i)
        y = nyquist.process((i & 1) ? -1.0f : 1.0f);
    EXPECT_NEAR(std::fabs(y), a, 1e-4 * a);
}

INSTANTIATE_TEST_SUITE_P(DspBlocks, ShelvingResponse,
                         ::testing::Values(ShelfCase { "plus15_44k", 44100.0f, 2.3713686f, 4.6233892f },
                                           ShelfCase { "plus15_96k", 96000.0f, 2.3713686f, 4.6233892f },
                                           ShelfCase { "minus15_44k", 44100.0f, 0.42169738f, -0.82217133f },
                                           ShelfCase { "minus15_48k", 48000.0f, 0.42169738f, -0.82217133f }),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ShelvingFilter, OnePoleCornerIsCornerTimesSqrtGain)
{
    ShelvingFilter boost, cut;
    boost.prepare(44100.0f, 900.0f, 2.3713686f, 4.6233892f);
    cut.prepare(44100.0f, 900.0f, 0.42169738f, -0.82217133f);
    OnePoleFilter boostRef, cutRef;
    boostRef.prepare(44100.0f, 2134.2317f);
    cutRef.prepare(44100.0f, 379.52765f);
    EXPECT_FLOAT_EQ(boost.lowPass.gain, boostRef.gain);
    EXPECT_FLOAT_EQ(cut.lowPass.gain, cutRef.gain);
    // The fixed constants are +-15 dB: sqrt(A)^2 - 1 = A - 1.
    EXPECT_NEAR(2.3713686f * 2.3713686f - 1.0f, 4.6233892f, 1e-5f);
    EXPECT_NEAR(0.42169738f * 0.42169738f - 1.0f, -0.82217133f, 1e-6f);
    EXPECT_NEAR(20.0 * std::log10(1.0 + 4.6233892), 15.0, 1e-3);
}

// ---------------------------------------------------------------------------------------------
// ParameterSmoother

struct SmootherCase
{
    float fs;
    float hz;
    float expectedCoefficient;
};

class SmootherCoefficient : public ::testing::TestWithParam<SmootherCase>
{
};

TEST_P(SmootherCoefficient, IsRawTwoPiFcOverFsClampedToUnitRange)
{
    const auto& c = GetParam();
    ParameterSmoother s;
    s.prepare(c.fs, c.hz);
    EXPECT_NEAR(s.coefficient, c.expectedCoefficient, 1e-7f);
    EXPECT_EQ(s.value, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(DspBlocks, SmootherCoefficient,
                         ::testing::Values(SmootherCase { 44100.0f, 25.0f, 0.0035619f },
                                           SmootherCase { 96000.0f, 25.0f, 0.0016362462f },
                                           SmootherCase { 157.0f, 25.0f, 1.0f }, // just below 2*pi*fc
                                           SmootherCase { 100.0f, 25.0f, 1.0f },
                                           SmootherCase { 44100.0f, 0.0f, 0.0f },
                                           SmootherCase { 44100.0f, -5.0f, 0.0f }));

TEST(ParameterSmoother, GlidesFromZeroWithItsTimeConstant)
{
    ParameterSmoother s;
    s.prepare(44100.0f, 25.0f);
    const int tau = static_cast<int>(std::lround(1.0 / s.coefficient));
    float v = 0.0f;
    for (int i = 0; i < tau; ++i)
        v = s.next(1.0f);
    EXPECT_NEAR(v, 1.0 - std::exp(-1.0), 2e-3);
    for (int i = 0; i < 44100; ++i)
        v = s.next(1.0f);
    EXPECT_NEAR(v, 1.0f, 2e-5f);

    // A coefficient of 1 follows at once.
    ParameterSmoother fast;
    fast.prepare(100.0f, 25.0f);
    EXPECT_EQ(fast.next(0.5f), 0.5f);
    EXPECT_EQ(fast.next(-0.25f), -0.25f);
}

TEST(ParameterSmoother, PrepareRestartsFromZero)
{
    ParameterSmoother s;
    s.prepare(44100.0f, 25.0f);
    for (int i = 0; i < 1000; ++i)
        s.next(1.0f);
    s.prepare(48000.0f, 25.0f);
    EXPECT_EQ(s.value, 0.0f);
    EXPECT_NEAR(s.next(1.0f), s.coefficient, 1e-9f);
}

// The one-pole shelves: gain A^2 on their own side of the corner, 1 on the other, and the corner
// moved by A so that the shelf's middle stays at the named frequency.
TEST(OnePoleShelf, GainsAtTheEndsAndTheStateCarriesOnAcrossRetunes)
{
    constexpr float fs = 48000.0f;
    struct Case { bool low; float dB; };
    for (const Case c : { Case { true, 12.0f }, Case { true, -12.0f }, Case { false, 12.0f }, Case { false, -12.0f } })
    {
        SCOPED_TRACE(std::string(c.low ? "low " : "high ") + std::to_string(c.dB));
        const float a = std::pow(10.0f, c.dB / 40.0f);
        OnePoleShelf shelf;
        shelf.prepare(fs);
        if (c.low)
            shelf.setLow(300.0f, a);
        else
            shelf.setHigh(3000.0f, a);
        auto run = [&shelf, &c](float x) { return c.low ? shelf.processLow(x) : shelf.processHigh(x); };
        const double lowEnd = sineGain(run, fs, 20.0);
        const double highEnd = sineGain(run, fs, 20000.0);
        const double shelfGain = std::pow(10.0, c.dB / 20.0);
        EXPECT_NEAR(c.low ? lowEnd : highEnd, shelfGain, shelfGain * 0.05);
        EXPECT_NEAR(c.low ? highEnd : lowEnd, 1.0, 0.05);
    }

    // Retuning keeps the filter's memory: a DC input stays settled through a change of corner.
    OnePoleShelf shelf;
    shelf.prepare(fs);
    shelf.setLow(300.0f, 2.0f);
    float y = 0.0f;
    for (int i = 0; i < 48000; ++i)
        y = shelf.processLow(1.0f);
    EXPECT_NEAR(y, 4.0f, 1e-3f);
    shelf.setLow(100.0f, 2.0f);
    EXPECT_NEAR(shelf.processLow(1.0f), 4.0f, 1e-3f);
}

TEST(NotePeriodAndClipper, KnownPointsAndBounds)
{
    EXPECT_NEAR(notePeriod(69.0f), 1.0f / 439.9993f, 1e-8f);
    EXPECT_NEAR(notePeriod(57.0f) / notePeriod(69.0f), 2.0f, 1e-4f);

    // Odd, transparent for small signals, never past its ceiling, finite for huge input.
    for (float ceiling : { 1.0f, 2.0f })
    {
        EXPECT_NEAR(cbrtTanhClip(0.01f * ceiling, ceiling), 0.01f * ceiling, 1e-6f);
        EXPECT_FLOAT_EQ(cbrtTanhClip(-0.3f, ceiling), -cbrtTanhClip(0.3f, ceiling));
        for (float x : { 0.5f, 1.0f, 3.0f, 1e6f, 1e30f })
        {
            const float y = cbrtTanhClip(x * ceiling, ceiling);
            EXPECT_TRUE(std::isfinite(y)) << x;
            EXPECT_LE(y, ceiling) << x;
            EXPECT_GT(y, 0.0f) << x;
        }
    }
    EXPECT_NEAR(cbrtTanhClip(2.0f, 2.0f), 2.0f * std::cbrt(std::tanh(1.0f)), 1e-6f);
}
