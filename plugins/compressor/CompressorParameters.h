#pragma once

#include <juce_core/juce_core.h>

// The compressor's own text and range functions.
namespace vornel::compressor
{
juce::String oneDecimalText (float value, int maximumStringLength);
// The square mapping of "Ratio": the host's position p is v^2 on a 0 to 1 range.
float squareFrom0To1 (float rangeStart, float rangeEnd, float proportion);
float squareTo0To1 (float rangeStart, float rangeEnd, float value);
juce::NormalisableRange<float> squareRange (float start, float end);

juce::String ratioText (float value, int maximumStringLength);
float ratioFromText (const juce::String& text);
} // namespace vornel::compressor
