#include "plugins/plivane/PlivaneParameters.h"

#include <cmath>

namespace vornel::plivane
{
juce::String modeToText (float value, int)
{
    static const char* const names[] = { "OFF", "CHORUS", "ENSEMBLE", "TREMOLO" };
    const float n = std::round (value);
    if (! (n >= 0.0f && n <= 3.0f))
        return "err";
    return names[static_cast<int> (n)];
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
    const float number = text.getFloatValue();
    return number < 4.0f ? number : 0.0f;
}
} // namespace vornel::plivane
