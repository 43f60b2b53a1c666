#pragma once

#include "shared/frame/ParameterTable.h"

// The Plivane's parameters and its own texts.
namespace vornel::plivane
{
// In the order hosts list them.
const ParameterTable& parameterTable();

// "OFF", "CHORUS", "ENSEMBLE", "TREMOLO" for the value rounded half away from zero; "err" for
// anything else.
juce::String modeToText (float value, int maximumStringLength);

// A mode from its first letter (o, c, e, t, in any case); otherwise the number the text starts
// with when it is below 4, else 0. The parameter's range clamps and snaps the result.
float modeFromText (const juce::String& text);
} // namespace vornel::plivane
