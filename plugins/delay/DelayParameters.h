#pragma once

#include "shared/frame/ParameterTable.h"

// The delay's parameters and its own texts.
namespace vornel::delay
{
// In the order hosts list them. Legacy streams carry no SyncTIME: it is derived from their Time.
const ParameterTable& parameterTable();

juce::String delayTypeText (float value, int maximumStringLength);
juce::String syncDivisionText (float value, int maximumStringLength);
} // namespace vornel::delay
