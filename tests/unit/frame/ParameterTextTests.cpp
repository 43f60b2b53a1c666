#include "shared/presets/ParameterText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vornel;

TEST (ParameterText, OnOffSwitchesAtOneHalf)
{
    EXPECT_EQ (onOffText (0.0f, 10), "Off");
    EXPECT_EQ (onOffText (0.49f, 10), "Off");
    EXPECT_EQ (onOffText (0.5f, 10), "On");
    EXPECT_EQ (onOffText (1.0f, 10), "On");
    EXPECT_EQ (onOffText (std::numeric_limits<float>::quiet_NaN(), 10), "On");
}

TEST (ParameterText, TwoDecimalsIgnoreTheMaximumLength)
{
    const std::pair<float, const char*> cases[] = {
        { 2.96f, "2.96" }, { 0.41f, "0.41" }, { 10.0f, "10.00" }, { 0.0f, "0.00" },
        { 0.125f, "0.12" }, { 2.675f, "2.67" }, { -0.001f, "-0.00" }, { -50.0f, "-50.00" },
    };
    for (auto [value, text] : cases)
    {
        EXPECT_EQ (twoDecimalText (value, 1), juce::String (text)) << value;
        EXPECT_EQ (twoDecimalText (value, 100), juce::String (text)) << value;
    }
}

TEST (ParameterText, SnapClampsAndSendsNaNToTheTop)
{
    EXPECT_EQ (snapToRange (0.0f, 25.0f, 30.0f), 25.0f);
    EXPECT_EQ (snapToRange (0.0f, 25.0f, -1.0f), 0.0f);
    EXPECT_EQ (snapToRange (0.0f, 25.0f, 7.0f), 7.0f);
    EXPECT_EQ (snapToRange (0.0f, 25.0f, std::numeric_limits<float>::quiet_NaN()), 25.0f);
}

TEST (ParameterText, CubeRootMappingSpreadsSmallValues)
{
    EXPECT_NEAR (cubeRootTo0To1 (0.0f, 25.0f, 2.96f), 0.4910f, 1e-4f);
    EXPECT_EQ (cubeRootTo0To1 (0.0f, 25.0f, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ (cubeRootTo0To1 (0.0f, 25.0f, 25.0f), 1.0f);
    EXPECT_NEAR (cubeRootFrom0To1 (0.0f, 25.0f, 0.5f), 3.125f, 1e-5f);
    EXPECT_NEAR (cubeRootFrom0To1 (0.0f, 25.0f, 0.25f), 0.39f, 1e-3f);
    EXPECT_NEAR (cubeRootFrom0To1 (0.0f, 25.0f, 1.0f), 25.0f, 1e-5f);
    EXPECT_NEAR (cubeRootTo0To1 (0.0f, 10.0f, 0.41f), 0.3448f, 1e-4f);
    EXPECT_NEAR (cubeRootFrom0To1 (0.0f, 10.0f, 0.5f), 1.25f, 1e-6f);

    for (float p = 0.0f; p <= 1.0f; p += 0.0625f)
        EXPECT_NEAR (cubeRootTo0To1 (0.0f, 25.0f, cubeRootFrom0To1 (0.0f, 25.0f, p)), p, 2e-6f);
}

TEST (ParameterText, CubeRootRangeIsWhatHostsSee)
{
    auto range = cubeRootRange (0.0f, 25.0f);
    EXPECT_EQ (range.interval, 0.0f);
    EXPECT_NEAR (range.convertFrom0to1 (0.5f), 3.125f, 1e-5f);
    EXPECT_EQ (range.snapToLegalValue (40.0f), 25.0f);
}

TEST (ParameterText, ThreeDecimalsAndIntegers)
{
    const std::pair<float, const char*> threeDecimals[] = { { 0.777f, "0.777" }, { 0.25f, "0.250" }, { 6.66f, "6.660" }, { 0.0f, "0.000" } };
    for (auto [value, text] : threeDecimals)
        EXPECT_EQ (threeDecimalText (value, 2), juce::String (text)) << value;

    const std::pair<float, const char*> integers[] = { { 44100.0f, "44100" }, { 44.1f, "44" }, { 2.5f, "3" }, { 499.5f, "500" }, { 10.0f, "10" } };
    for (auto [value, text] : integers)
        EXPECT_EQ (integerText (value, 2), juce::String (text)) << value;
}

// A fourth-root range spreads several decades over the travel: its middle is the mean of the
// ends' fourth roots, to the fourth.
TEST (ParameterText, FourthRootRangeMiddleAndRoundTrip)
{
    auto rate = fourthRootRange (44.1f, 44100.0f);
    EXPECT_NEAR (rate.convertFrom0to1 (0.5f), 5304.5f, 0.5f);
    EXPECT_NEAR (rate.convertFrom0to1 (0.0f), 44.1f, 1e-3f);
    EXPECT_NEAR (rate.convertFrom0to1 (1.0f), 44100.0f, 0.05f);
    auto bias = fourthRootRange (0.0f, 1.0f);
    EXPECT_NEAR (bias.convertFrom0to1 (0.5f), 0.0625f, 1e-6f);
    for (float v : { 0.0f, 0.1f, 0.5f, 0.9f, 1.0f })
        EXPECT_NEAR (rate.convertTo0to1 (rate.convertFrom0to1 (v)), v, 1e-5f) << v;
    EXPECT_EQ (rate.snapToLegalValue (1e9f), 44100.0f);
    EXPECT_EQ (rate.snapToLegalValue (1.0f), 44.1f);
}
