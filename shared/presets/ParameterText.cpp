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
} // namespace vornel
