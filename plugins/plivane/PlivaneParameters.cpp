/*
 * Defines the parameter list and the text conversions for Mode. The Mode row's range, the name
 * list and the letter cases share one numbering, 0 to 3, so a change to the modes has to be made
 * in all three.
 */
#include "plugins/plivane/PlivaneParameters.h"

#include "shared/presets/ParameterText.h"

namespace vornel::plivane
{
const ParameterTable& parameterTable()
{
    using Row = ParameterRow;
    // A step of 1 from 0 to 1 leaves just the two ends.
    const auto onOff = linearRange (0.0f, 1.0f, 1.0f);
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const ParameterTable table {
        // kind       ID          name        label  range                             default  text        legacy
        { Row::plain,   "Depth",    "Depth",    "%",   linearRange (0.0f, 200.0f, 2.0f), 100.0f,  {},         0 },
        { Row::plain,   "Rate",     "Rate",     "%",   linearRange (0.0f, 200.0f, 2.0f), 100.0f,  {},         1 },
        { Row::stepped, "Mode",     "Mode",     " ",   linearRange (0.0f, 3.0f, 1.0f),   2.0f,    modeToText, 2, modeFromText },
        { Row::plain,   "Mix",      "Mix",      "%",   linearRange (0.0f, 100.0f, 1.0f), 100.0f,  {},         3 },
        { Row::plain,   "Stereo",   "Stereo",   "%",   linearRange (0.0f, 100.0f, 1.0f), 77.0f,   {},         4 },
        { Row::stepped, "Bypass",   "Effect",   " ",   onOff,                            1.0f,    onOffText,  5 },
        { Row::trigger, "ModeUp",   "ModeUp",   " ",   onOff,                            0.0f,    {},         6 },
        { Row::trigger, "ModeDown", "ModeDown", " ",   onOff,                            0.0f,    {},         7 },
    };
    return table;
}

juce::String modeToText (float value, int)
{
    static const juce::StringArray names { "OFF", "CHORUS", "ENSEMBLE", "TREMOLO" };
    return listItemText (names, value);
}

float modeFromText (const juce::String& text)
{
    switch (juce::CharacterFunctions::toLowerCase (text[0]))
    {
        case 'o': return 0.0f;
        case 'c': return 1.0f;
        case 'e': return 2.0f;
        case 't': return 3.0f;
        default: break;
    }
    // Text without a leading number reads as 0. "2.7" is returned as it is and the range snaps it
    // to 3, while "5" becomes 0 instead of being clamped to 3.
    const float number = text.getFloatValue();
    return number < 4.0f ? number : 0.0f;
}
} // namespace vornel::plivane
