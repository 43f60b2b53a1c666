/*
 * Checks the choke clipper and the four-lane log2 and exp2 kernels against exact limits, tabulated
 * values and library results. Fixed sweeps test the clipper's bounds, sign symmetry and rise,
 * while a random run with a fixed seed keeps the worst error of each function and compares it with
 * a limit once at the end. Two helpers supply the yardsticks: an error counted in float spacings
 * and a plain form of the clip curve.
 */
#include "plugins/compressor/engine/CompressorMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace vornel::compressor;

namespace
{
// b is the reference: the difference is counted in gaps between |b| and the next float above it.
// The nextafter target 2|b| + 1 lies above |b| even at b = 0, so the division has a nonzero gap
// there too.
float ulpsApart(float a, float b)
{
    return std::fabs(a - b) / (std::nextafter(std::fabs(b), 2.0f * std::fabs(b) + 1.0f) - std::fabs(b));
}

float referenceClip(float x, float ceiling)
{
    return ceiling * std::cbrt(std::tanh(std::pow(x / ceiling, 3.0f)));
}
} // namespace

// The clipper never leaves [-ceiling, ceiling], whatever it is fed, and is odd and monotonic.
TEST(CompressorChoke, ClipperIsBoundedOddAndMonotonic)
{
    const float inf = std::numeric_limits<float>::infinity();
    for (float ceiling : { 1e-3f, 0.0316f, 0.5f, 1.0f, 3.98f, 1000.0f })
    {
        SCOPED_TRACE(testing::Message() << "ceiling " << ceiling);
        float previous = -ceiling;
        for (int i = -4000; i <= 4000; ++i)
        {
            const float x = ceiling * (float) i / 1000.0f; // -4 to 4 ceilings
            const float y = cbrtTanhClip(x, ceiling);
            ASSERT_LE(std::fabs(y), ceiling) << "x " << x;
            ASSERT_EQ(cbrtTanhClip(-x, ceiling), -y) << "x " << x;
            ASSERT_GE(y, previous) << "x " << x;
            previous = y;
        }
        // From 3 ceilings up the result must be exact, not just close: 3 cubed is 27, and tanh(27)
        // rounds to 1 in float.
        for (float x : { 3.0f * ceiling, 1e3f * ceiling, 1e30f * ceiling, std::numeric_limits<float>::max(), inf })
        {
            EXPECT_EQ(cbrtTanhClip(x, ceiling), ceiling) << "x " << x;
            EXPECT_EQ(cbrtTanhClip(-x, ceiling), -ceiling) << "x " << x;
        }
    }
}

TEST(CompressorChoke, ClipperShape)
{
    struct Case
    {
        float xOverCeiling, expected, tolerance;
    };
    const Case cases[] = {
        { 0.0f, 0.0f, 0.0f },
        { 1e-20f, 1e-20f, 1e-26f },   // transparent for small signals
        { 0.1f, 0.1f, 1e-7f },        // tanh(1e-3) / 1e-3 = 1 - 3e-7
        { 0.25f, 0.249993f, 1e-6f },
        { 1.0f, 0.9132181f, 2e-7f },  // a sample at the ceiling comes out at about 0.913 of it
        { 1.5f, 0.9992197f, 2e-7f },
        { 2.5f, 1.0f, 0.0f },
    };
    for (const auto& c : cases)
        for (float ceiling : { 0.01f, 1.0f, 8.0f })
            EXPECT_NEAR(cbrtTanhClip(c.xOverCeiling * ceiling, ceiling) / ceiling, c.expected, c.tolerance)
                << "x/ceiling " << c.xOverCeiling << " ceiling " << ceiling;
}

// The four-lane kernels agree with the library functions to an ulp.
TEST(CompressorKernels, AgreeWithTheLibraryFunctions)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> octaves(-40.0f, 40.0f), span(-4.0f, 4.0f), dB(-60.0f, 20.0f);
    float worstLog = 0.0f, worstExp = 0.0f, worstClip = 0.0f;
    for (int i = 0; i < 200000; ++i)
    {
        // Drawing the exponent instead of x gives each octave from 2^-40 to 2^40 an equal share of
        // the tests.
        const float x = std::exp2(octaves(rng));
        worstLog = std::max(worstLog, ulpsApart(log2Approx(Quad::all(x)).lane<0>(), std::log2(x)));

        const float y = octaves(rng);
        worstExp = std::max(worstExp, ulpsApart(exp2Approx(Quad::all(y)).lane<0>(), std::exp2(y)));

        const float ceiling = std::pow(10.0f, dB(rng) / 20.0f);
        const float v = span(rng) * ceiling;
        // Measured as a fraction of the ceiling, since near a zero output an ulp is too small to
        // be a useful unit.
        worstClip = std::max(worstClip, std::fabs(cbrtTanhClip(v, ceiling) - referenceClip(v, ceiling)) / ceiling);
    }
    EXPECT_LE(worstLog, 1.0f);
    EXPECT_LE(worstExp, 1.0f);
    EXPECT_LT(worstClip, 4e-7f);

    // Zero and denormal levels only need to lie far below any threshold.
    EXPECT_LT(log2Approx(Quad::all(0.0f)).lane<0>(), -120.0f);
    EXPECT_LT(log2Approx(Quad::all(1e-40f)).lane<0>(), -120.0f);
    EXPECT_EQ(log2Approx(Quad::all(1.0f)).lane<0>(), 0.0f);
    EXPECT_EQ(exp2Approx(Quad::all(0.0f)).lane<0>(), 1.0f);
    // 2^1e9 is far beyond float range, so a finite result means the exponent is limited. The check
    // below asks the same at the low end, where plain underflow would give 0.
    EXPECT_TRUE(std::isfinite(exp2Approx(Quad::all(1e9f)).lane<0>()));
    EXPECT_GT(exp2Approx(Quad::all(-1e9f)).lane<0>(), 0.0f);
}
