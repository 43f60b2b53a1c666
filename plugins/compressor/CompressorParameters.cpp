/*
 * Defines the parameters a host sees, with their ranges, defaults and texts, and adapts the
 * std::string ratio functions to juce::String. The table is a local static, built on the first
 * call and shared by reference afterwards.
 */
#include "plugins/compressor/CompressorParameters.h"

#include "plugins/compressor/engine/RatioText.h"
#include "shared/presets/ParameterText.h"

namespace vornel::compressor
{
const ParameterTable& parameterTable()
{
    using Row = ParameterRow;
    // The IDs must match the keys of the processor's callbacks. The ID "Bypass" reads the other
    // way round from its name: 1, the default, means the effect is on, and 0 switches it off.
    static const ParameterTable table {
        // kind       ID           name         label  range                               default  text            legacy
        { Row::plain,   "Attack",    "Attack",    "ms",  cubeRootRange (0.0f, 10.0f),        1.0f,    twoDecimalText, 0 },
        { Row::plain,   "Release",   "Release",   "ms",  cubeRootRange (10.0f, 1000.0f),     100.0f,  oneDecimalText, 1 },
        { Row::plain,   "Threshold", "Threshold", "dB",  linearRange (-60.0f, 0.0f, 0.5f),   -30.0f,  {},             2 },
        { Row::plain,   "Ratio",     "Ratio",     " ",   squareRange (0.0f, 1.0f),           0.5f,    ratioText,      3, ratioFromText },
        { Row::plain,   "Out",       "Out",       "dB",  linearRange (-24.0f, 24.0f, 0.1f),  0.0f,    {},             4 },
        { Row::stepped, "Bypass",    "Effect",    " ",   linearRange (0.0f, 1.0f, 1.0f),     1.0f,    onOffText,      5 },
        { Row::plain,   "Choke",     "Choke",     "%",   linearRange (0.0f, 100.0f, 1.0f),   50.0f,   {},             6 },
        { Row::plain,   "Mix",       "Mix",       "%",   linearRange (0.0f, 100.0f, 1.0f),   100.0f,  {},             7 },
    };
    return table;
}

// The length limit is ignored; 0.5 gives "2.00 : 1".
juce::String ratioText (float value, int)
{
    return juce::String (ratioToText (value));
}

// Takes the inverse path: "4" gives 0.75.
float ratioFromText (const juce::String& text)
{
    return textToRatio (text.toStdString());
}
} // namespace vornel::compressor
