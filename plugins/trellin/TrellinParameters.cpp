/*
 * Defines the plugin's parameters as one table, together with the Model names and their text
 * conversion. The processor creates its parameters from the table, and the editor fills its
 * selector from the same name list, so both show the same models in the same order. Table and
 * names are built on first use and then shared by reference.
 */
#include "plugins/trellin/TrellinParameters.h"

#include "shared/presets/ParameterText.h"

namespace vornel::trellin
{
const ParameterTable& parameterTable()
{
    using Row = ParameterRow;
    const auto decibels = linearRange (-60.0f, 6.0f, 0.01f);
    // With a step of 1 over 0 to 1, only the two end values can be taken.
    const auto onOff = linearRange (0.0f, 1.0f, 1.0f);
    // IDs are the link to the rest of the plugin: the processor's callbacks and the editor's
    // widgets look parameters up by them. The Model range of 0 to 5 has to grow or shrink with
    // modelNames().
    static const ParameterTable table {
        // kind       ID            name             label   range                               default  text       legacy
        { Row::plain,   "Input",      "Input",         "dB",   decibels,                           0.0f,    {},        0 },
        { Row::plain,   "Feedback",   "Feedback",      "%",    linearRange (0.0f, 100.0f, 0.1f),   50.0f,   {},        1 },
        { Row::plain,   "Density",    "Density",       " ",    linearRange (0.0f, 32.0f, 1.0f),    32.0f,   {},        2 },
        { Row::plain,   "Time",       "Time",          "ms",   linearRange (1.0f, 10000.0f, 0.1f), 2000.0f, {},        3 },
        { Row::plain,   "Tone",       "Tone",          " ",    linearRange (0.0f, 127.0f, 0.1f),   60.0f,   {},        4 },
        { Row::plain,   "PitchSemi",  "Semi",          " ",    linearRange (0.0f, 12.0f, 1.0f),    0.0f,    {},        5 },
        { Row::plain,   "PitchCents", "Cents",         " ",    linearRange (0.0f, 100.0f, 1.0f),   0.0f,    {},        6 },
        { Row::plain,   "Mix",        "Mix",           "%",    linearRange (0.0f, 100.0f, 1.0f),   100.0f,  {},        7 },
        { Row::stepped, "Bypass",     "Effect",        " ",    onOff,                              1.0f,    onOffText, 8 },
        { Row::meta,    "Freeze",     "Freeze",        " ",    onOff,                              0.0f,    {},        9 },
        { Row::plain,   "Output",     "Output",        "dB",   decibels,                           0.0f,    {},        10 },
        { Row::meta,    "TimeMod",    "Pitch Up/Down", "Bool", linearRange (0.0f, 1.0f),           0.0f,    {},        11 },
        { Row::stepped, "Model",      "Model",         " ",    linearRange (0.0f, 5.0f, 1.0f),     0.0f,    modelText, 12 },
        { Row::plain,   "Spin",       "Spin",          "%",    linearRange (0.0f, 100.0f, 1.0f),   0.0f,    {},        13 },
        { Row::stepped, "Expert",     "Expert",        "Bool", onOff,                              0.0f,    {},        14 },
    };
    return table;
}

const juce::StringArray& modelNames()
{
    // The position in this list is the Model value, so reordering the names changes which name a
    // stored value shows: 3 is "Fast Paced Big".
    static const juce::StringArray names { "Steady Big",     "Steady Medium",     "Steady Small",
                                           "Fast Paced Big", "Fast Paced Medium", "Fast Paced Small" };
    return names;
}

juce::String modelText (float value, int)
{
    // The maximum length is ignored, so a long name is returned whole.
    return listItemText (modelNames(), value);
}
} // namespace vornel::trellin
