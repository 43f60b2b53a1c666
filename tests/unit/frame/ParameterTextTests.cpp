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
