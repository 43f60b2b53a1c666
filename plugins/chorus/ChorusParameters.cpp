/*
 * Holds the chorus's parameters in one table, built on the first call and shared by reference
 * afterwards. The IDs are the link to the rest of the plug-in: the processor's setters and the
 * editor's controls name the same strings, so an ID must be changed in all three places.
 */
#include "plugins/chorus/ChorusParameters.h"

#include "shared/presets/ParameterText.h"

namespace vornel::chorus
{
const ParameterTable& parameterTable()
{
    using Row = ParameterRow;
    // Values are in the user's units, and the processor scales them for the engine. Bypass reads
    // as "effect on": its default of 1 leaves the chorus running.
    static const ParameterTable table {
        // kind       ID          name        label  range                               default  text            legacy
        { Row::plain,   "Time",     "Time",     "ms",  cubeRootRange (0.0f, 25.0f),        2.96f,  twoDecimalText, 0 },
        { Row::plain,   "Rate",     "Rate",     "Hz",  cubeRootRange (0.0f, 10.0f),        0.41f,  twoDecimalText, 1 },
        { Row::plain,   "Depth",    "Depth",    "%",   linearRange (0.0f, 100.0f, 1.0f),   60.0f,  {},             2 },
        { Row::plain,   "Feedback", "Feedback", "%",   linearRange (-100.0f, 100.0f, 1.0f), 0.0f,  {},             3 },
        { Row::plain,   "Mix",      "Mix",      "%",   linearRange (0.0f, 100.0f, 1.0f),   50.0f,  {},             4 },
        // Bypass comes before Stereo in old presets.
        { Row::stepped, "Stereo",   "Stereo",   " ",   linearRange (0.0f, 1.0f, 1.0f),     1.0f,   onOffText,      6 },
        { Row::stepped, "Bypass",   "Effect",   " ",   linearRange (0.0f, 1.0f, 1.0f),     1.0f,   onOffText,      5 },
    };
    return table;
}
} // namespace vornel::chorus
