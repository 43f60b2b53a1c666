#include "plugins/compressor/CompressorParameters.h"

#include "plugins/compressor/engine/RatioText.h"
#include "shared/presets/ParameterText.h"

#include <cmath>

namespace vornel::compressor
{
juce::String oneDecimalText (float value, int)
{
    return juce::String (static_cast<double> (value), 1);
}

float squareFrom0To1 (float rangeStart, float rangeEnd, float proportion)
{
    return std::sqrt ((rangeEnd * rangeEnd - rangeStart * rangeStart) * proportion + rangeStart * rangeStart);
}

float squareTo0To1 (float rangeStart, float rangeEnd, float value)
{
    return (value * value - rangeStart * rangeStart) / (rangeEnd * rangeEnd - rangeStart * rangeStart);
}

juce::NormalisableRange<float> squareRange (float start, float end)
{
    return { start, end, squareFrom0To1, squareTo0To1, vornel::snapToRange };
}

juce::String ratioText (float value, int)
{
    return juce::String (ratioToText (value));
}

float ratioFromText (const juce::String& text)
{
    return textToRatio (text.toStdString());
}
} // namespace vornel::compressor
