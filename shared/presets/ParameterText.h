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

// The value rounded half away from zero, without decimals.
juce::String integerText (float value, int maximumStringLength);

// The value clamped to [rangeStart, rangeEnd]; NaN gives rangeEnd.
float snapToRange (float rangeStart, float rangeEnd, float value);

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
} // namespace vornel
