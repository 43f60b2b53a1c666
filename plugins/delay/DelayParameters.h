#pragma once

#include <juce_core/juce_core.h>

// The delay's own text and range functions.
namespace vornel::delay
{
// The square-root mapping of "Time": (sqrt(start) + p (sqrt(end) - sqrt(start)))^2.
float squareRootFrom0To1 (float rangeStart, float rangeEnd, float proportion);
float squareRootTo0To1 (float rangeStart, float rangeEnd, float value);
// Clamped to the range, then rounded to whole milliseconds (halves away from zero).
float roundToRange (float rangeStart, float rangeEnd, float value);
juce::NormalisableRange<float> squareRootRange (float start, float end);

juce::String delayTypeText (float value, int maximumStringLength);
juce::String syncDivisionText (float value, int maximumStringLength);
} // namespace vornel::delay
