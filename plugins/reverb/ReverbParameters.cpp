#include "plugins/reverb/ReverbParameters.h"

#include "shared/presets/ParameterText.h"

namespace vornel::reverb
{
const ParameterTable& parameterTable()
{
    using Row = ParameterRow;
    const auto percent = linearRange (0.0f, 100.0f, 1.0f);
    const auto decibels = linearRange (-12.0f, 12.0f, 0.2f);
    const auto onOff = linearRange (0.0f, 1.0f, 1.0f);
    static const ParameterTable table {
        // kind       ID                  name           label  range     default  text       legacy
        { Row::plain,   "ReverbSize",       "Size",        " ",   percent,  33.0f,   {},        0 },
        { Row::plain,   "ReverbMod",        "Spin",        "%",   percent,  33.0f,   {},        1 },
        { Row::plain,   "ReverbLo",         "Lo",          "dB",  decibels, 0.0f,    {},        2 },
        // -1.4 dB: on the 0.2 dB grid, so host, state and engine all start from the same value.
        { Row::plain,   "ReverbHi",         "Hi",          "dB",  decibels, -1.4f,   {},        3 },
        { Row::plain,   "Position",         "Position",    "%",   percent,  33.0f,   {},        4 },
        { Row::stepped, "Bypass",           "Effect",      " ",   onOff,    1.0f,    onOffText, 5 },
        { Row::stepped, "ReverbInsertMode", "Insert Mode", " ",   onOff,    1.0f,    onOffText, 6 },
    };
    return table;
}
} // namespace vornel::reverb
