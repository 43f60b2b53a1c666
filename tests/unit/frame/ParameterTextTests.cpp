/*
 * Checks the functions that turn parameter values into text and the ranges that map between a
 * value and a position from 0 to 1. The curved mappings interpolate linearly between the
 * transformed ends of the range, then undo the transform. Snapping is separate from mapping: it
 * clamps to the ends and, in the rounded variants, goes to a whole number. The cases sit on ties,
 * range ends and NaN, where a changed comparison or rounding rule shows first.
 */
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
    // Every comparison with NaN is false, so this result fits choosing Off by value < 0.5 and
    // leaving On as the rest. Testing for On with >= 0.5 would turn it into Off.
    EXPECT_EQ (onOffText (std::numeric_limits<float>::quiet_NaN(), 10), "On");
}

TEST (ParameterText, TwoDecimalsIgnoreTheMaximumLength)
{
    // 0.125 is an exact tie in binary and goes to the even digit, giving 0.12. 2.675f is stored
    // slightly below 2.675, so it gives 2.67. A small negative value keeps its sign after rounding
    // to zero.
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
    // NaN must not pass through: it ends at the upper limit, 25.
    EXPECT_EQ (snapToRange (0.0f, 25.0f, std::numeric_limits<float>::quiet_NaN()), 25.0f);
}

// Unlike snapToRange, the whole-number snap also rounds what lies inside the range.
TEST (ParameterText, RoundToRangeClampsThenRoundsHalvesAwayFromZero)
{
    // 1102.5 tells the tie rules apart: away from zero gives 1103, half to even would give 1102. 0
    // and 5000 lie outside the range and land on its ends.
    const std::pair<float, float> cases[] = {
        { 123.4f, 123.0f },  { 123.5f, 124.0f }, { 1102.5f, 1103.0f }, { 0.0f, 10.0f },
        { 5000.0f, 4000.0f }, { 10.4f, 10.0f },  { std::numeric_limits<float>::quiet_NaN(), 4000.0f },
    };
    for (auto [value, snapped] : cases)
        EXPECT_EQ (roundToRange (10.0f, 4000.0f, value), snapped) << value;
    // Rounding by floor (x + 0.5) would give 0 here.
    EXPECT_EQ (roundToRange (-1.0f, 1.0f, -0.5f), -1.0f);
}

TEST (ParameterText, CubeRootMappingSpreadsSmallValues)
{
    // 2.96 / 25 is 0.1184, whose cube root is about 0.4910, so roughly the lowest eighth of the
    // range takes half the travel.
    EXPECT_NEAR (cubeRootTo0To1 (0.0f, 25.0f, 2.96f), 0.4910f, 1e-4f);
    EXPECT_EQ (cubeRootTo0To1 (0.0f, 25.0f, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ (cubeRootTo0To1 (0.0f, 25.0f, 25.0f), 1.0f);
    // The way back cubes the position: 0.5 cubed is 0.125, times 25 is 3.125.
    EXPECT_NEAR (cubeRootFrom0To1 (0.0f, 25.0f, 0.5f), 3.125f, 1e-5f);
    EXPECT_NEAR (cubeRootFrom0To1 (0.0f, 25.0f, 0.25f), 0.39f, 1e-3f);
    EXPECT_NEAR (cubeRootFrom0To1 (0.0f, 25.0f, 1.0f), 25.0f, 1e-5f);
    EXPECT_NEAR (cubeRootTo0To1 (0.0f, 10.0f, 0.41f), 0.3448f, 1e-4f);
    EXPECT_NEAR (cubeRootFrom0To1 (0.0f, 10.0f, 0.5f), 1.25f, 1e-6f);

    // The step is 1/16, exact in binary, so the sum reaches 1.0 without drift and the upper end is
    // tested too.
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

// The square-root mapping of a 10 to 4000 ms range: its middle is 1102.5 before the snap, and
// the rounded range takes whole numbers only.
TEST (ParameterText, SquareRootMappingAndItsRoundedRange)
{
    // The roots of the ends are about 3.162 and 63.246. Their mean, 33.204, squared is 1102.5.
    EXPECT_EQ (squareRootFrom0To1 (10.0f, 4000.0f, 0.5f), 1102.5f);
    EXPECT_NEAR (squareRootFrom0To1 (10.0f, 4000.0f, 0.0f), 10.0f, 1e-4f);
    EXPECT_NEAR (squareRootFrom0To1 (10.0f, 4000.0f, 1.0f), 4000.0f, 1e-3f);
    // The root of 500 is about 22.361, and (22.361 - 3.162) / 60.083 gives 0.3195.
    EXPECT_NEAR (squareRootTo0To1 (10.0f, 4000.0f, 500.0f), 0.3195f, 1e-4f);
    EXPECT_EQ (squareRootTo0To1 (10.0f, 4000.0f, 10.0f), 0.0f);
    for (float p = 0.0f; p <= 1.0f; p += 0.125f)
        EXPECT_NEAR (squareRootTo0To1 (10.0f, 4000.0f, squareRootFrom0To1 (10.0f, 4000.0f, p)), p, 1e-5f) << p;

    auto time = roundedSquareRootRange (10.0f, 4000.0f);
    // The interval stays 0 although the values are whole: the rounding comes from the range's
    // snap, not from a step.
    EXPECT_EQ (time.interval, 0.0f);
    EXPECT_EQ (time.snapToLegalValue (time.convertFrom0to1 (0.5f)), 1103.0f);
    EXPECT_EQ (time.snapToLegalValue (123.4f), 123.0f);
    EXPECT_EQ (time.snapToLegalValue (5000.0f), 4000.0f);
}

// The square mapping of a 0 to 1 range: the position is the value squared.
TEST (ParameterText, SquareMappingAndItsClampedRange)
{
    EXPECT_FLOAT_EQ (squareFrom0To1 (0.0f, 1.0f, 0.25f), 0.5f);
    EXPECT_FLOAT_EQ (squareTo0To1 (0.0f, 1.0f, 0.5f), 0.25f);
    EXPECT_EQ (squareFrom0To1 (0.0f, 1.0f, 0.0f), 0.0f);
    EXPECT_EQ (squareFrom0To1 (0.0f, 1.0f, 1.0f), 1.0f);
    // The squares of the ends are 1 and 9, so the middle position stands for 5 and the value is
    // its root. A range starting at 0 would not show whether the lower end is squared too.
    EXPECT_FLOAT_EQ (squareFrom0To1 (1.0f, 3.0f, 0.5f), std::sqrt (5.0f));
    EXPECT_FLOAT_EQ (squareTo0To1 (1.0f, 3.0f, std::sqrt (5.0f)), 0.5f);

    auto ratio = squareRange (0.0f, 1.0f);
    EXPECT_EQ (ratio.interval, 0.0f);
    EXPECT_FLOAT_EQ (ratio.convertFrom0to1 (0.25f), 0.5f);
    EXPECT_EQ (ratio.snapToLegalValue (0.3f), 0.3f);
    EXPECT_EQ (ratio.snapToLegalValue (2.0f), 1.0f);
    EXPECT_EQ (ratio.snapToLegalValue (-1.0f), 0.0f);
}

TEST (ParameterText, LinearRangeStepsFromItsStart)
{
    auto percent = linearRange (0.0f, 100.0f, 1.0f);
    EXPECT_EQ (percent.interval, 1.0f);
    EXPECT_EQ (percent.skew, 1.0f);
    EXPECT_EQ (percent.snapToLegalValue (33.4f), 33.0f);
    EXPECT_EQ (percent.convertFrom0to1 (0.5f), 50.0f);
    // Without a third argument the range has no step, so 0.3 comes back unchanged.
    auto continuous = linearRange (0.0f, 1.0f);
    EXPECT_EQ (continuous.interval, 0.0f);
    EXPECT_EQ (continuous.snapToLegalValue (0.3f), 0.3f);
}

TEST (ParameterText, OneDecimalIgnoresTheMaximumLength)
{
    // 2.25 is an exact tie and goes to the even digit, 2.2.
    const std::pair<float, const char*> cases[] = {
        { 100.0f, "100.0" }, { 10.0f, "10.0" }, { -30.0f, "-30.0" }, { 2.25f, "2.2" }, { -0.04f, "-0.0" },
    };
    for (auto [value, text] : cases)
    {
        EXPECT_EQ (oneDecimalText (value, 1), juce::String (text)) << value;
        EXPECT_EQ (oneDecimalText (value, 100), juce::String (text)) << value;
    }
}

// A list's text: the name at the value rounded half away from zero, "err" past either end.
TEST (ParameterText, ListItemTextRoundsToANameOrSaysErr)
{
    const juce::StringArray names { "Off", "Slow", "Fast" };
    // The value is rounded before the bounds are checked: -0.49 becomes 0 and finds a name, while
    // -0.5 becomes -1 and 2.5 becomes 3, both outside indices 0 to 2. NaN and infinity must give
    // the error text too, as neither converts to a valid index.
    const std::pair<float, const char*> cases[] = {
        { 0.0f, "Off" },  { 1.0f, "Slow" }, { 1.49f, "Slow" }, { 1.5f, "Fast" }, { 2.49f, "Fast" },
        { 2.5f, "err" },  { 3.0f, "err" },  { -0.49f, "Off" }, { -0.5f, "err" },
        { std::numeric_limits<float>::quiet_NaN(), "err" },    { std::numeric_limits<float>::infinity(), "err" },
    };
    for (auto [value, text] : cases)
        EXPECT_EQ (listItemText (names, value), juce::String (text)) << value;
    // With no names, even index 0 is past the end.
    EXPECT_EQ (listItemText ({}, 0.0f), "err");
}

TEST (ParameterText, ThreeDecimalsAndIntegers)
{
    const std::pair<float, const char*> threeDecimals[] = { { 0.777f, "0.777" }, { 0.25f, "0.250" }, { 6.66f, "6.660" }, { 0.0f, "0.000" } };
    for (auto [value, text] : threeDecimals)
        EXPECT_EQ (threeDecimalText (value, 2), juce::String (text)) << value;

    // Ties go away from zero here, 2.5 to 3, unlike the decimal texts, where they go to the even
    // digit. The length of 2 passed below does not cut 44100 short.
    const std::pair<float, const char*> integers[] = { { 44100.0f, "44100" }, { 44.1f, "44" }, { 2.5f, "3" }, { 499.5f, "500" }, { 10.0f, "10" } };
    for (auto [value, text] : integers)
        EXPECT_EQ (integerText (value, 2), juce::String (text)) << value;
}

// A fourth-root range spreads several decades over the travel: its middle is the mean of the
// ends' fourth roots, to the fourth.
TEST (ParameterText, FourthRootRangeMiddleAndRoundTrip)
{
    auto rate = fourthRootRange (44.1f, 44100.0f);
    // The fourth roots of the ends are about 2.577 and 14.491. Their mean, 8.534, to the fourth is
    // about 5304.5.
    EXPECT_NEAR (rate.convertFrom0to1 (0.5f), 5304.5f, 0.5f);
    EXPECT_NEAR (rate.convertFrom0to1 (0.0f), 44.1f, 1e-3f);
    EXPECT_NEAR (rate.convertFrom0to1 (1.0f), 44100.0f, 0.05f);
    auto bias = fourthRootRange (0.0f, 1.0f);
    EXPECT_NEAR (bias.convertFrom0to1 (0.5f), 0.0625f, 1e-6f);
    for (float v : { 0.0f, 0.1f, 0.5f, 0.9f, 1.0f })
        EXPECT_NEAR (rate.convertTo0to1 (rate.convertFrom0to1 (v)), v, 1e-5f) << v;
    // Snapping returns the end itself, so equality is exact here, while the conversions above need
    // a tolerance for their roots and powers.
    EXPECT_EQ (rate.snapToLegalValue (1e9f), 44100.0f);
    EXPECT_EQ (rate.snapToLegalValue (1.0f), 44.1f);
}
