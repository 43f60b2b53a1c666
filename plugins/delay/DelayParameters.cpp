/*
 * Describes the delay's ten parameters in one table and turns two of them into text. The rows for
 * SyncTIME and TapeMode name the text functions defined below, so a parameter's range and its text
 * function must agree on which values exist. DelayProcessor.cpp hands the table to
 * createParameters together with one engine setter for each ID.
 */
#include "plugins/delay/DelayParameters.h"

#include "plugins/delay/engine/SyncDivisions.h"
#include "shared/presets/ParameterText.h"

namespace vornel::delay
{
// The table is built on the first call and shared by reference afterwards. Its last column is
// numbered apart from the row order: Feedback is the third row but has 1, as SyncTIME takes no
// number.
const ParameterTable& parameterTable()
{
    using Row = ParameterRow;
    // Steps of 1 from 0 make the stored value the division's index itself.
    const auto divisions = linearRange (0.0f, (float) kLastSyncDivision, 1.0f);
    const auto defaultDivision = (float) kDefaultSyncDivision;
    static const ParameterTable table {
        // kind       ID          name          label  range                                    default          text              legacy
        { Row::plain,   "Time",     "Time",       "ms",  roundedSquareRootRange (10.0f, 4000.0f), 500.0f,          integerText,      0 },
        { Row::stepped, "SyncTIME", "SyncTime",   " ",   divisions,                               defaultDivision, syncDivisionText, notInLegacyStream },
        { Row::plain,   "Feedback", "Feedback",   "%",   linearRange (0.0f, 127.0f, 1.0f),        56.0f,           {},               1 },
        { Row::plain,   "Tone",     "Tone",       " ",   linearRange (0.0f, 127.0f, 1.0f),        64.0f,           {},               2 },
        { Row::plain,   "Spin",     "Spin",       "%",   linearRange (0.0f, 100.0f, 1.0f),        0.0f,            {},               3 },
        { Row::plain,   "Mix",      "Mix",        "%",   linearRange (0.0f, 100.0f, 1.0f),        50.0f,           {},               4 },
        { Row::meta,    "Sync",     "Sync",       " ",   linearRange (0.0f, 1.0f, 1.0f),          1.0f,            onOffText,        5 },
        { Row::stepped, "Bypass",   "Effect",     " ",   linearRange (0.0f, 1.0f, 1.0f),          1.0f,            onOffText,        6 },
        { Row::stepped, "TapeMode", "Delay Type", " ",   linearRange (0.0f, 6.0f, 1.0f),          0.0f,            delayTypeText,    7 },
        { Row::plain,   "PingPong", "PingPong",   " ",   linearRange (-1.0f, 1.0f, 0.02f),        0.0f,            {},               8 },
    };
    return table;
}

juce::String delayTypeText (float value, int)
{
    // Seven names for TapeMode's values 0 to 6; a change to the list needs the same change to that
    // row's range.
    static const juce::StringArray names { "Tape Delay", "BBD 1024", "BBD 2048", "BBD 4096",
                                           "BBD 8192",   "BBD 16384", "BBD 32768" };
    return listItemText (names, value);
}

juce::String syncDivisionText (float value, int)
{
    // The brackets show the value as passed, while the label is looked up by the index worked out
    // from it.
    return "[" + juce::String (static_cast<double> (value)) + "] "
           + kSyncDivisions[(size_t) syncDivisionIndex (value)].label;
}
} // namespace vornel::delay
