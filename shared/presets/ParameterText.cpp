/*
 * Turns parameter values into text and maps them to and from a 0-to-1 position. Each curve is a
 * pair of inverse functions, which a range builder hands to NormalisableRange together with a
 * snapping function. The three share one signature, so the compiler would not notice them passed
 * in the wrong order: from 0-to-1, to 0-to-1, snap.
 */
#include "shared/presets/ParameterText.h"

#include <cmath>

namespace vornel
{
juce::String onOffText (float value, int)
{
    return value < 0.5f ? "Off" : "On";
}

juce::String twoDecimalText (float value, int)
{
    return juce::String (static_cast<double> (value), 2);
}

juce::String threeDecimalText (float value, int)
{
    return juce::String (static_cast<double> (value), 3);
}

juce::String oneDecimalText (float value, int)
{
    return juce::String (static_cast<double> (value), 1);
}

juce::String integerText (float value, int)
{
    return juce::String (static_cast<double> (std::round (value)));
}

juce::String listItemText (const juce::StringArray& names, float value)
{
    const float n = std::round (value);
    // Written as a negation so that NaN, which fails both comparisons, is refused before the cast
    // to int. With three names 2.4 selects the last, while 2.5 rounds to 3 and gives "err".
    if (! (n >= 0.0f && n < (float) names.size()))
        return "err";
    return names[static_cast<int> (n)];
}

float snapToRange (float rangeStart, float rangeEnd, float value)
{
    // NaN fails this comparison and so becomes rangeEnd; std::min with the value first would let
    // it through.
    const float x = value < rangeEnd ? value : rangeEnd;
    return x > rangeStart ? x : rangeStart;
}

float roundToRange (float rangeStart, float rangeEnd, float value)
{
    // With whole-number ends, rounding after the clamp cannot leave the range.
    return std::round (snapToRange (rangeStart, rangeEnd, value));
}

juce::NormalisableRange<float> linearRange (float start, float end, float interval)
{
    return { start, end, interval };
}

float cubeRootTo0To1 (float rangeStart, float rangeEnd, float value)
{
    // cbrt takes negative numbers, so a range may start below zero. The ends must differ, or the
    // division is by zero. In 0 to 8, value 1 maps to (1 - 0) / (2 - 0) = 0.5.
    const float lo = std::cbrt (rangeStart);
    return (std::cbrt (value) - lo) / (std::cbrt (rangeEnd) - lo);
}

float cubeRootFrom0To1 (float rangeStart, float rangeEnd, float proportion)
{
    const float lo = std::cbrt (rangeStart);
    const float x = lo + (std::cbrt (rangeEnd) - lo) * proportion;
    return x * (x * x);
}

juce::NormalisableRange<float> cubeRootRange (float start, float end)
{
    return { start, end, cubeRootFrom0To1, cubeRootTo0To1, snapToRange };
}

float fourthRootTo0To1 (float rangeStart, float rangeEnd, float value)
{
    // Both ends must be zero or more, as sqrt of a negative is NaN. In 1 to 16, value 5.0625 has
    // the root 1.5 and maps to 0.5.
    const float lo = std::sqrt (std::sqrt (rangeStart));
    return (std::sqrt (std::sqrt (value)) - lo) / (std::sqrt (std::sqrt (rangeEnd)) - lo);
}

float fourthRootFrom0To1 (float rangeStart, float rangeEnd, float proportion)
{
    const float lo = std::sqrt (std::sqrt (rangeStart));
    const float x = lo + (std::sqrt (std::sqrt (rangeEnd)) - lo) * proportion;
    const float x2 = x * x;
    return x2 * x2;
}

juce::NormalisableRange<float> fourthRootRange (float start, float end)
{
    return { start, end, fourthRootFrom0To1, fourthRootTo0To1, snapToRange };
}

float squareRootFrom0To1 (float rangeStart, float rangeEnd, float proportion)
{
    const float s = std::sqrt (rangeStart);
    // In 0 to 100, proportion 0.25 gives 2.5 and then 6.25, which roundToRange snaps to 6.
    const float x = (std::sqrt (rangeEnd) - s) * proportion + s;
    return x * x;
}

float squareRootTo0To1 (float rangeStart, float rangeEnd, float value)
{
    const float s = std::sqrt (rangeStart);
    return (std::sqrt (value) - s) / (std::sqrt (rangeEnd) - s);
}

juce::NormalisableRange<float> roundedSquareRootRange (float start, float end)
{
    return { start, end, squareRootFrom0To1, squareRootTo0To1, roundToRange };
}

float squareFrom0To1 (float rangeStart, float rangeEnd, float proportion)
{
    // The positive root is taken, so the inverse holds for ranges that start at zero or above. In
    // 0 to 10, proportion 0.25 gives sqrt (25) = 5.
    return std::sqrt ((rangeEnd * rangeEnd - rangeStart * rangeStart) * proportion + rangeStart * rangeStart);
}

float squareTo0To1 (float rangeStart, float rangeEnd, float value)
{
    return (value * value - rangeStart * rangeStart) / (rangeEnd * rangeEnd - rangeStart * rangeStart);
}

juce::NormalisableRange<float> squareRange (float start, float end)
{
    return { start, end, squareFrom0To1, squareTo0To1, snapToRange };
}
} // namespace vornel
