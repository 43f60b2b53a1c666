#pragma once

#include <juce_core/juce_core.h>

// The Trellin's own parameter texts.
namespace vornel::trellin
{
// The six Model names in "Model" order; the editor's selector lists the same.
const juce::StringArray& modelNames();

// The name of the Model value rounded half away from zero; "err" outside 0..5.
juce::String modelText (float value, int maximumStringLength);
} // namespace vornel::trellin
