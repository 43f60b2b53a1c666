#pragma once

#include "shared/frame/ParameterTable.h"

// The compressor's parameters and its own texts.
namespace vornel::compressor
{
// In the order hosts list them.
const ParameterTable& parameterTable();

juce::String ratioText (float value, int maximumStringLength);
float ratioFromText (const juce::String& text);
} // namespace vornel::compressor
