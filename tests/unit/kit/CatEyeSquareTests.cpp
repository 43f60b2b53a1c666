#include "KitTestSupport.h"

#include "plugins/compressor/engine/CompressorEngine.h"
#include "shared/editor-kit/CatEyeSquare.h"

#include <cmath>
#include <memory>
#include <vector>

using kit_test::KitTest;

TEST (CatEyeFeed, CubeRootOfTheReductionOverSixty)
{
    struct Row { float gainReductionDb, value; };
    const Row rows[] = {
        { 0.0f, 0.0f },     { -1.0f, 0.2555f },   { -3.0f, 0.3684f },  { -6.0f, 0.4642f },
        { -7.4985f, 0.5f }, { -10.0f, 0.5504f },  { -20.0f, 0.6934f }, { -40.0f, 0.8736f },
        { -59.988f, 1.0f }, { -80.0f, 1.1007f },
    };
    for (const auto& row : rows)
        EXPECT_NEAR (CatEyeSquare::valueForGainReduction (row.gainReductionDb), row.value, 1e-4f)
            << row.gainReductionDb << " dB";

    // The engine's denormal offsets can leave a tiny positive gain change at 1:1.
    EXPECT_LT (CatEyeSquare::valueForGainReduction (1.0e-12f), 0.0f);
}

//==============================================================================
namespace
{
enum class Lit { dark, single, doubled, other };

const char* name (Lit l)
{
    switch (l)
    {
        case Lit::dark: return "dark";
        case Lit::single: return "one bar";
        case Lit::doubled: return "both bars";
        case Lit::other: break;
    }
    return "other";
}

// Cyan at alpha 0xa0 over 0xff131415 once, then twice: green and blue go 20, 167, 222.
Lit classify (juce::Colour c)
{
    const int r = c.getRed(), g = c.getGreen(), b = c.getBlue();
    if (c.getAlpha() != 255 || r > 24 || std::abs (g - b) > 4)
        return Lit::other;
    if (g < 30)
        return Lit::dark;
    if (g > 155 && g < 180)
        return Lit::single;
    if (g > 210 && g < 235)
        return Lit::doubled;
    return Lit::other;
}

// What column x shows for a value, or other within a pixel of a bar's edge.
Lit expectedAt (int x, float value, int width)
{
    const float v = juce::jmax (value, 0.0f);
    const float leftEdge = v * (float) width;
    const float rightEdge = (1.0f - v) * (float) width;
    const float centre = (float) x + 0.5f;
    if (std::abs (centre - leftEdge) < 1.0f || std::abs (centre - rightEdge) < 1.0f)
        return Lit::other;
    const int bars = (centre < leftEdge ? 1 : 0) + (centre > rightEdge ? 1 : 0);
    return bars == 0 ? Lit::dark : bars == 1 ? Lit::single : Lit::doubled;
}

// Checks every column of the middle row and the top and bottom rows of the strip.
void expectStripShows (const juce::Image& image, float value, const juce::String& what)
{
    const int w = image.getWidth();
    for (const int y : { 0, image.getHeight() / 2, image.getHeight() - 1 })
        for (int x = 0; x < w; ++x)
        {
            const auto expected = expectedAt (x, value, w);
            if (expected != Lit::other)
            {
                ASSERT_STREQ (name (classify (image.getPixelAt (x, y))), name (expected))
                    << what << " at " << x << ", " << y;
            }
        }
}

int countColumns (const juce::Image& image, Lit kind)
{
    int n = 0;
    for (int x = 0; x < image.getWidth(); ++x)
        n += classify (image.getPixelAt (x, image.getHeight() / 2)) == kind ? 1 : 0;
    return n;
}
} // namespace

class CatEyeRendering : public KitTest
{
};

TEST_F (CatEyeRendering, BarsGrowFromBothEdgesAndMeetAtAHalf)
{
    // The editor's strip at 100 % (scale 0.5) and at full size.
    struct Size { int width, height; };
    const Size sizes[] = { { 144, 9 }, { 288, 18 } };
    const float values[] = { 0.0f, 0.1f, 0.2555f, 0.4642f, 0.5f, 0.6934f, 1.0f, 1.1007f };

    for (const auto size : sizes)
        for (const float value : values)
        {
            CatEyeSquare strip;
            strip.setBounds (0, 0, size.width, size.height);
            strip.value = value;
            const auto image = kit_test::snapshot (strip);
            const auto file = "cateye-" + juce::String (size.width) + "-" + juce::String (value, 4);
            kit_test::saveRender (image, file);
            expectStripShows (image, value, file);
        }
}

TEST_F (CatEyeRendering, NegativeOrNaNValuesAreResetAndDrawNothing)
{
    for (const float value : { -1.0e-6f, -0.3f, std::nanf ("") })
    {
        CatEyeSquare strip;
        strip.setBounds (0, 0, 288, 18);
        strip.value = value;
        const auto image = kit_test::snapshot (strip);
        EXPECT_EQ (strip.value, 0.0f) << value;
        EXPECT_EQ (countColumns (image, Lit::dark), 288) << value;
        EXPECT_EQ (image.getPixelAt (0, 0).getARGB(), 0xff131415u) << value;
        EXPECT_EQ (image.getPixelAt (287, 17).getARGB(), 0xff131415u) << value;
    }
}

//==============================================================================
// The strip fed as the compressor editor feeds it: the engine's published gain change, read
// every 40 ms while the audio runs in 10 ms blocks.
class CatEyeFromEngine : public KitTest
{
protected:
    static constexpr double sampleRate = 44100.0;
    static constexpr int blockSize = 441;

    void SetUp() override
    {
        KitTest::SetUp();
        startEngine();
        strip.setBounds (0, 0, 288, 18);
        left.assign (blockSize, 0.0f);
        right.assign (blockSize, 0.0f);
    }

    // A fresh engine: no envelope left over from an earlier row.
    void startEngine()
    {
        engine = std::make_unique<CompressorEngine>();
        engine->prepare (sampleRate);
        engine->attackMs = 1.0f;
        engine->releaseMs = 120.0f;
    }

    // Four blocks of a steady peak level on both channels, then the editor's tick.
    void runTick (float level)
    {
        for (int b = 0; b < 4; ++b)
        {
            std::fill (left.begin(), left.end(), level);
            std::fill (right.begin(), right.end(), -level);
            float* channels[] = { left.data(), right.data() };
            engine->process (channels, 2, blockSize);
        }
        strip.value = CatEyeSquare::valueForGainReduction (engine->gainReductionDb.load());
        strip.repaint();
    }

    std::unique_ptr<CompressorEngine> engine;
    CatEyeSquare strip;
    std::vector<float> left, right;
};

TEST_F (CatEyeFromEngine, SteadyLevelsLightTheirReduction)
{
    // Above the soft knee the reduction is ratio amount x (level - threshold).
    struct Row { float levelDb, thresholdDb, ratioAmount, reductionDb; const char* file; };
    const Row rows[] = {
        { -20.0f, -10.0f, 0.5f, 0.0f, "cateye-engine-below-threshold" },
        { -4.0f, -12.0f, 0.375f, 3.0f, "cateye-engine-3dB" },
        { -6.0f, -30.0f, 0.5f, 12.0f, "cateye-engine-12dB" },
        { 0.0f, -60.0f, 1.0f, 60.0f, "cateye-engine-60dB" },
    };
    for (const auto& row : rows)
    {
        startEngine();
        engine->thresholdDb = row.thresholdDb;
        engine->ratioAmount = row.ratioAmount;
        for (int tick = 0; tick < 25; ++tick)  // one second
            runTick (std::pow (10.0f, row.levelDb / 20.0f));

        EXPECT_NEAR (-engine->gainReductionDb.load(), row.reductionDb, 0.01f) << row.file;
        const float expectedValue = std::cbrt (row.reductionDb / 60.0f);
        EXPECT_NEAR (strip.value, expectedValue, 1e-3f) << row.file;

        const auto image = kit_test::snapshot (strip);
        kit_test::saveRender (image, row.file);
        expectStripShows (image, expectedValue, row.file);
    }

    // The last row, 60 dB: both bars span the whole strip.
    EXPECT_GT (countColumns (kit_test::snapshot (strip), Lit::doubled), 286);
}

TEST_F (CatEyeFromEngine, FollowsTheReleaseTickByTickAndClosesWhenTheEffectIsOff)
{
    engine->thresholdDb = -30.0f;
    engine->ratioAmount = 0.5f;
    for (int tick = 0; tick < 25; ++tick)
        runTick (0.5f);  // -6 dB: 12 dB of reduction
    ASSERT_NEAR (-engine->gainReductionDb.load(), 12.0f, 0.02f);

    // Silence: the envelope falls with the 120 ms release, and the strip shows where it is at
    // each tick: it neither drops at once nor holds.
    float previous = strip.value;
    for (int tick = 1; tick <= 5; ++tick)
    {
        runTick (0.0f);
        const float expectedDb = 12.0f * std::exp (-0.04f * (float) tick / 0.12f);
        EXPECT_NEAR (std::pow (strip.value, 3.0f) * 60.0f, expectedDb, 0.03f * expectedDb) << "tick " << tick;
        EXPECT_LT (strip.value, previous) << "tick " << tick;
        previous = strip.value;
    }
    EXPECT_GT (countColumns (kit_test::snapshot (strip), Lit::single), 100);

    // The effect switched off publishes no reduction: the next tick shows a dark strip.
    runTick (0.5f);
    engine->effectOff = true;
    runTick (0.5f);
    EXPECT_EQ (strip.value, 0.0f);
    EXPECT_EQ (countColumns (kit_test::snapshot (strip), Lit::dark), 288);
}
