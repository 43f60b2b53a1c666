#include "plugins/phaser/PhaserParameters.h"

#include "shared/presets/ParameterText.h"

namespace vornel::phaser
{
const ParameterTable& parameterTable()
{
    using Row = ParameterRow;
    static const ParameterTable table {
        // kind       ID        name      label  range                              default  text              legacy
        { Row::plain,   "Rate",   "Rate",   "Hz",  cubeRootRange (0.0f, 6.66f),       0.777f,  threeDecimalText, 0 },
        { Row::plain,   "Phase",  "Phase",  "",    linearRange (-0.5f, 0.5f, 0.01f),  0.07f,   {},               1 },
        { Row::plain,   "Center", "Center", "",    linearRange (24.0f, 120.0f, 1.0f), 72.0f,   {},               2 },
        { Row::plain,   "Depth",  "Depth",  "",    linearRange (0.0f, 48.0f, 1.0f),   24.0f,   {},               3 },
        { Row::plain,   "Tone",   "Tone",   "",    linearRange (0.0f, 1.0f, 0.01f),   0.33f,   {},               4 },
        { Row::stepped, "Bypass", "Effect", " ",   linearRange (0.0f, 1.0f, 1.0f),    1.0f,    onOffText,        5 },
        { Row::plain,   "Bass",   "Bass",   "dB",  linearRange (-12.0f, 12.0f, 0.01f), 0.0f,   {},               6 },
        { Row::plain,   "Treble", "Treble", "dB",  linearRange (-12.0f, 12.0f, 0.01f), 0.0f,   {},               7 },
    };
    return table;
}
} // namespace vornel::phaser
