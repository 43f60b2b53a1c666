#pragma once

#include "shared/frame/ParameterTable.h"

// The Trellin's parameters and its own texts.
namespace vornel::trellin
{
// In the order hosts list them.
const ParameterTable& parameterTable();

// The six Model names in "Model" order; the editor's selector lists the same.
const juce::StringArray& modelNames();

// The name of the Model value rounded half away from zero; "err" outside 0..5.
juce::String modelText (float value, int maximumStringLength);
} // namespace vornel::trellin
