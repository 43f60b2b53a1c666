/*
 * Tests the level meter's rise, fall and peak hold as plain numbers, then its drawing, and finally
 * the bulb. The rendering test feeds a steady level, works out from it how many of the 50 bars
 * should be lit and where the peak bar sits, and compares the colour of a pixel in each bar it can
 * sample. Bars whose colour is not clear-cut are classed as other and left out of the comparison.
 */
#include "KitTestSupport.h"

#include "shared/editor-kit/Bulb.h"
#include "shared/editor-kit/VUMeterCircle.h"

#include <cmath>
#include <limits>

using kit_test::KitTest;

TEST (MeterBallistics, RisesAtOnceAndFallsByAFifthPerUpdate)
{
    // A higher reading is taken as it is; a lower one closes a fifth of the gap. From 1.0 towards
    // 0.5 that is 1.0 - 0.2 x 0.5 = 0.9, and towards 0 each update multiplies the level by 0.8.
    VUMeterCircle meter;
    meter.setLevel (0.5f);
    EXPECT_FLOAT_EQ (meter.getLevel(), 0.5f);
    meter.setLevel (1.0f);
    EXPECT_FLOAT_EQ (meter.getLevel(), 1.0f);

    for (int i = 0; i < 10; ++i)
        meter.setLevel (0.0f);
    EXPECT_NEAR (meter.getLevel(), std::pow (0.8f, 10.0f), 1e-6f);  // about 0.107

    for (int i = 0; i < 2000; ++i)
        meter.setLevel (0.0f);
    EXPECT_GT (meter.getLevel(), 0.0f);  // the offset against denormals keeps it off 0

    // A lower but non-zero reading is approached, not jumped to.
    VUMeterCircle second;
    second.setLevel (1.0f);
    second.setLevel (0.5f);
    EXPECT_FLOAT_EQ (second.getLevel(), 0.9f);
}

TEST (MeterBallistics, ANonFiniteReadingDoesNotStopTheMeter)
{
    for (const float bad : { std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN() })
    {
        VUMeterCircle meter;
        meter.setLevel (0.5f);
        meter.setLevel (bad);
        // Any infinity or NaN kept in the level would survive the fall, since a fraction of it is
        // still not finite. Three ordinary readings must therefore bring back exactly 0.5.
        for (int i = 0; i < 3; ++i)
            meter.setLevel (0.5f);
        EXPECT_FLOAT_EQ (meter.getLevel(), 0.5f) << bad;
        EXPECT_TRUE (std::isfinite (meter.getPeak())) << bad;
    }
}

TEST (MeterBallistics, PeakHoldsForFiftyUpdatesThenTakesTheLevel)
{
    VUMeterCircle meter;
    meter.setLevel (1.0f);
    EXPECT_FLOAT_EQ (meter.getPeak(), 1.0f);
    EXPECT_EQ (meter.getHoldTicks(), 50);

    // The update that sets the peak does not use up the hold; the 49 after it keep the peak. By
    // the 50th the level is 0.8 to the power 50, about 0.000014, and the peak drops straight to
    // it.
    for (int update = 1; update <= 49; ++update)
    {
        meter.setLevel (0.0f);
        ASSERT_FLOAT_EQ (meter.getPeak(), 1.0f) << update;
    }
    meter.setLevel (0.0f);  // the 50th update releases it
    EXPECT_FLOAT_EQ (meter.getPeak(), meter.getLevel());
    EXPECT_LT (meter.getPeak(), 1e-4f);
    EXPECT_EQ (meter.getHoldTicks(), 50);

    // A higher level replaces the held peak at once and restarts the hold.
    VUMeterCircle rising;
    rising.setLevel (0.5f);
    // Ten lower readings use up part of the hold, so the 50 expected below shows a restart.
    for (int i = 0; i < 10; ++i)
        rising.setLevel (0.1f);
    rising.setLevel (0.8f);
    EXPECT_FLOAT_EQ (rising.getPeak(), 0.8f);
    EXPECT_EQ (rising.getHoldTicks(), 50);
}

//==============================================================================
namespace
{
enum class Bar { litGrey, litRed, peak, unlitWhite, unlitRed, other };

const char* name (Bar b)
{
    switch (b)
    {
        case Bar::litGrey: return "lit grey";
        case Bar::litRed: return "lit red";
        case Bar::peak: return "peak yellow";
        case Bar::unlitWhite: return "unlit white";
        case Bar::unlitRed: return "unlit red";
        case Bar::other: break;
    }
    return "other";
}

// The accepted ranges do not overlap, and the gaps between them send blended edge colours to
// other. A sampled pixel that lands there fails the comparison instead of passing as its nearest
// neighbour.
Bar classify (juce::Colour c)
{
    const int r = c.getRed(), g = c.getGreen(), b = c.getBlue();
    if (c.getAlpha() < 250)
        return Bar::other;
    if (r > 240 && g > 240 && b < 40)
        return Bar::peak;
    if (r > 215 && r < 240 && std::abs (r - g) < 6 && std::abs (r - b) < 6)
        return Bar::litGrey;
    if (r > 240 && g < 20 && b < 20)
        return Bar::litRed;
    if (r > 40 && r < 62 && std::abs (r - g) < 6 && std::abs (r - b) < 6)
        return Bar::unlitWhite;
    if (r > 40 && r < 62 && g < 12 && b < 12)
        return Bar::unlitRed;
    return Bar::other;
}

// What bar i shows at lit-bar count L and peak-bar count P; other for the partial bar.
Bar expectedBar (int i, float lit, float held)
{
    // At 39.95 bars, 39 are fully lit and bar 40 is partial. The peak count is rounded up unless
    // its fraction is at most 0.01, so it marks bar 40. The peak is tested first because it
    // replaces whatever that bar would otherwise show. Bars from 41 up are red.
    const int n = (int) std::floor (lit);
    const int peakBar = (int) std::floor (held) + (held - std::floor (held) > 0.01f ? 1 : 0);
    if (i == peakBar)
        return Bar::peak;
    if (i <= n)
        return i >= 41 ? Bar::litRed : Bar::litGrey;
    if (i == n + 1 && lit - (float) n > 0.01f)
        return Bar::other;
    return i >= 41 ? Bar::unlitRed : Bar::unlitWhite;
}

float barsFor (float level)
{
    // Level 1 gives the cube root of 0.51, about 0.799, or 39.95 bars. Level 2 gives slightly more
    // than 1 and is clamped to all 50.
    return juce::jlimit (0.0f, 1.0f, std::cbrt (0.51f * level)) * 50.0f;
}
} // namespace

class MeterRendering : public KitTest
{
};

TEST_F (MeterRendering, BarsLitForSteadyLevels)
{
    // The chorus editor's outer output ring at 100 % scale, and its mirror on the input side.
    struct Row { float level; bool mirrored; const char* file; };
    const Row rows[] = {
        { 0.0f, false, "meter-silence" },
        { 0.1f, false, "meter-0.1" },
        { 1.0f, false, "meter-0dB" },
        { 1.0f, true, "meter-0dB-input-side" },
        { 2.0f, false, "meter-plus6dB" },
    };
    const int width = 300, height = 266;
    const float arcSize = 476.0f, centreY = 168.0f;
    // The mean of the outer radius, 238, and the inner one, 219, which is 228.5.
    const float ringMiddle = (arcSize / 2.0f + (arcSize - 0.12666667f * width) / 2.0f) / 2.0f;

    for (const auto& row : rows)
    {
        VUMeterCircle meter;
        meter.setBounds (0, 0, width, height);
        meter.arcSize = arcSize;
        meter.startAngle = row.mirrored ? -1.975f : 1.975f;
        meter.endAngle = row.mirrored ? -1.94f : 1.94f;
        meter.centreY = centreY;
        // Sixty updates are more than one full peak hold, so level and peak have both settled.
        for (int i = 0; i < 60; ++i)
            meter.setLevel (row.level);

        const auto image = kit_test::snapshot (meter);
        kit_test::saveRender (image, row.file);

        const float lit = barsFor (row.level), held = barsFor (meter.getPeak());
        int checked = 0;
        for (int i = 1; i <= 50; ++i)
        {
            // Sample the middle row of bar i where it crosses the middle of the ring.
            const float top = (float) height + 0.008f * height - (float) i * 0.02f * height;
            // Bars are 5.32 pixels high here, so one row past the first whole one stays clear of
            // the blended edges.
            const int y = (int) std::ceil (top) + 1;
            const float dy = (float) y + 0.5f - centreY;
            // Solves the circle for the horizontal offset at this row. The ring's centre lies on
            // the left edge of the component, or on the right edge when mirrored.
            const float dx = std::sqrt (ringMiddle * ringMiddle - dy * dy);
            if (std::atan2 (dx, -dy) > 1.85f)
                continue;  // the slanted end of the sector cuts the lowest bars
            const int x = (int) (row.mirrored ? (float) width - dx : dx);
            const auto seen = classify (image.getPixelAt (x, y));
            const auto expected = expectedBar (i, lit, held);
            if (expected != Bar::other)
            {
                EXPECT_STREQ (name (seen), name (expected)) << row.file << " bar " << i;
            }
            ++checked;
        }
        // Bars 1 to 7 fall in the slanted end and are skipped, which leaves 43. The check keeps
        // the loop from passing by skipping nearly everything.
        EXPECT_GT (checked, 40) << row.file;

        // Inside the ring's inner circle nothing is drawn.
        EXPECT_EQ (image.getPixelAt (row.mirrored ? width - 5 : 5, 5).getAlpha(), 0) << row.file;
    }
}

TEST_F (MeterRendering, ZeroDecibelsStopsJustBelowTheRedBars)
{
    // This test checks the helpers above, not a picture, so that the rendering test's expectations
    // rest on known numbers.
    EXPECT_NEAR (barsFor (1.0f), 39.95f, 0.01f);
    EXPECT_EQ (expectedBar (39, barsFor (1.0f), barsFor (1.0f)), Bar::litGrey);
    EXPECT_EQ (expectedBar (40, barsFor (1.0f), barsFor (1.0f)), Bar::peak);
    EXPECT_EQ (expectedBar (41, barsFor (1.0f), barsFor (1.0f)), Bar::unlitRed);
}

TEST_F (MeterRendering, BulbIsACircleAsWideAsTheComponent)
{
    for (const juce::uint8 brightness : { (juce::uint8) 0, (juce::uint8) 128, (juce::uint8) 255 })
    {
        Bulb bulb;
        bulb.setBounds (0, 0, 20, 30);
        bulb.brightness = brightness;
        const auto image = kit_test::snapshot (bulb);
        kit_test::saveRender (image, "bulb-" + juce::String (brightness));

        // Multiplying by 0x010101 copies the brightness into red, green and blue: 128 gives the
        // opaque grey 0xff808080.
        EXPECT_EQ (image.getPixelAt (10, 10).getARGB(), 0xff000000 + brightness * 0x010101u);
        EXPECT_EQ (image.getPixelAt (10, 1).getARGB(), 0xff000000);   // rim, 4 thick
        EXPECT_EQ (image.getPixelAt (10, 18).getARGB(), 0xff000000);
        // The circle is 20 across and sits at the top, so the last 10 of the 30 rows stay
        // transparent.
        EXPECT_EQ (image.getPixelAt (10, 25).getAlpha(), 0);          // below the circle
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    }
}
