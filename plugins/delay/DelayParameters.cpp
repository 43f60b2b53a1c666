#include "plugins/delay/DelayParameters.h"

#include "plugins/delay/engine/SyncDivisions.h"

#include <cmath>

namespace vornel::delay
{
float squareRootFrom0To1 (float rangeStart, float rangeEnd, float proportion)
{
    const float s = std::sqrt (rangeStart);
    const float x = (std::sqrt (rangeEnd) - s) * proportion + s;
    return x * x;
}

float squareRootTo0To1 (float rangeStart, float rangeEnd, float value)
{
    const float s = std::sqrt (rangeStart);
    return (std::sqrt (value) - s) / (std::sqrt (rangeEnd) - s);
}

float roundToRange (float rangeStart, float rangeEnd, float value)
{
    float x = value < rangeEnd ? value : rangeEnd;
    x = x > rangeStart ? x : rangeStart;
    return std::round (x);
}

juce::NormalisableRange<float> squareRootRange (float start, float end)
{
    return { start, end, squareRootFrom0To1, squareRootTo0To1, roundToRange };
}

juce::String delayTypeText (float value, int)
{
    static const char* const names[] = { "Tape Delay", "BBD 1024", "BBD 2048", "BBD 4096",
                                         "BBD 8192",   "BBD 16384", "BBD 32768" };
    const float n = std::round (value);
    if (! (n >= 0.0f && n <= 6.0f))
        return "err";
    return names[static_cast<int> (n)];
}

juce::String syncDivisionText (float value, int)
{
    return "[" + juce::String (static_cast<double> (value)) + "] "
           + kSyncDivisions[(size_t) syncDivisionIndex (value)].label;
}
} // namespace vornel::delay
