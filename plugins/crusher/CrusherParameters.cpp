/*
 * Defines the crusher's parameters as one table of IDs, display texts, ranges, defaults and legacy
 * positions. The processor passes it to createParameters with callbacks that carry the same IDs.
 * Those callbacks receive values in the units of the ranges given here, so changing a range can
 * also need a change in the processor's conversions or the engine's limits.
 */
#include "plugins/crusher/CrusherParameters.h"

#include "shared/presets/ParameterText.h"

namespace vornel::crusher
{
const ParameterTable& parameterTable()
{
    using Row = ParameterRow;
    // Built once, on the first call; as a static local its initialisation is thread-safe, and
    // later calls return the same table.
    static const ParameterTable table {
        // kind       ID              name           label  range                                 default   text              legacy
        { Row::plain,   "Bias",         "BIAS",        "",    cubeRootRange (0.0f, 1.0f),           0.0f,     threeDecimalText, 0 },
        { Row::plain,   "Bits",         "Bits",        " ",   linearRange (1.0f, 16.0f, 1.0f),      16.0f,    {},               1 },
        { Row::plain,   "Dither",       "Dither",      " ",   linearRange (0.0f, 1.0f, 0.01f),      0.0f,     {},               2 },
        { Row::plain,   "InputFilter",  "Filter In",   " ",   linearRange (-60.0f, 60.0f, 1.0f),    0.0f,     {},               3 },
        { Row::plain,   "OutputFilter", "Filter Out",  " ",   linearRange (-60.0f, 60.0f, 1.0f),    0.0f,     {},               4 },
        { Row::plain,   "Rate",         "Sample Rate", "Hz",  fourthRootRange (44.1f, 44100.0f),    44100.0f, integerText,      5 },
        { Row::plain,   "Mix",          "Mix",         "%",   linearRange (0.0f, 100.0f, 1.0f),     100.0f,   {},               6 },
        { Row::stepped, "Bypass",       "Effect",      " ",   linearRange (0.0f, 1.0f, 1.0f),       1.0f,     onOffText,        7 },
        // Older presets predate "ULaw": it keeps its value when one loads.
        { Row::stepped, "ULaw",         "ULaw",        " ",   linearRange (0.0f, 1.0f, 1.0f),       0.0f,     onOffText,        notInLegacyStream },
    };
    return table;
}
} // namespace vornel::crusher
