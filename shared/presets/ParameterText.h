#pragma once

#include <juce_core/juce_core.h>

// Value-to-text and range functions that the parameter tables share.
namespace vornel
{
// "Off" below 0.5, otherwise "On" (a NaN value reads "On").
juce::String onOffText (float value, int maximumStringLength);

// The value with exactly two decimals, whatever the maximum length.
juce::String twoDecimalText (float value, int maximumStringLength);

// The value with exactly three decimals, whatever the maximum length.
juce::String threeDecimalText (float value, int maximumStringLength);

// The value with exactly one decimal, whatever the maximum length.
juce::String oneDecimalText (float value, int maximumStringLength);

// The value rounded half away from zero, without decimals.
juce::String integerText (float value, int maximumStringLength);

// The name at the value rounded half away from zero, "err" for a value that selects none.
juce::String listItemText (const juce::StringArray& names, float value);

// The value clamped to [rangeStart, rangeEnd]; NaN gives rangeEnd.
float snapToRange (float rangeStart, float rangeEnd, float value);

// The value clamped as snapToRange does, then rounded to a whole number (halves away from zero),
// for a range that takes only whole units.
float roundToRange (float rangeStart, float rangeEnd, float value);

// A linear range; an interval above 0 makes it take only the steps from start.
juce::NormalisableRange<float> linearRange (float start, float end, float interval = 0.0f);

// The cube-root mapping: the lower part of the travel spreads out the small values.
float cubeRootTo0To1 (float rangeStart, float rangeEnd, float value);
float cubeRootFrom0To1 (float rangeStart, float rangeEnd, float proportion);

// A range from start to end on the cube-root mapping (interval 0, skew 1).
juce::NormalisableRange<float> cubeRootRange (float start, float end);

// The fourth-root mapping: for ranges over several decades (44.1 Hz to 44.1 kHz).
float fourthRootTo0To1 (float rangeStart, float rangeEnd, float value);
float fourthRootFrom0To1 (float rangeStart, float rangeEnd, float proportion);

// A range from start to end on the fourth-root mapping, snapped to the range.
juce::NormalisableRange<float> fourthRootRange (float start, float end);

// The square-root mapping: (sqrt(start) + p (sqrt(end) - sqrt(start)))^2.
float squareRootFrom0To1 (float rangeStart, float rangeEnd, float proportion);
float squareRootTo0To1 (float rangeStart, float rangeEnd, float value);

// A range from start to end on the square-root mapping that takes whole numbers only (roundToRange).
juce::NormalisableRange<float> roundedSquareRootRange (float start, float end);

// The square mapping: the host's position p is (v^2 - start^2) / (end^2 - start^2).
float squareFrom0To1 (float rangeStart, float rangeEnd, float proportion);
float squareTo0To1 (float rangeStart, float rangeEnd, float value);

// A range from start to end on the square mapping, snapped to the range.
juce::NormalisableRange<float> squareRange (float start, float end);
} // namespace vornel
