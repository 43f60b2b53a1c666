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

juce::String integerText (float value, int)
{
    return juce::String (static_cast<double> (std::round (value)));
}

float snapToRange (float rangeStart, float rangeEnd, float value)
{
    const float x = value < rangeEnd ? value : rangeEnd;
    return x > rangeStart ? x : rangeStart;
}

float cubeRootTo0To1 (float rangeStart, float rangeEnd, float value)
{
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
} // namespace vornel
