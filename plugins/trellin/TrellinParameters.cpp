#include "plugins/trellin/TrellinParameters.h"

#include <cmath>

namespace vornel::trellin
{
const juce::StringArray& modelNames()
{
    static const juce::StringArray names { "Steady Big",     "Steady Medium",     "Steady Small",
                                           "Fast Paced Big", "Fast Paced Medium", "Fast Paced Small" };
    return names;
}

juce::String modelText (float value, int)
{
    const float n = std::round (value);
    if (! (n >= 0.0f && n <= 5.0f))
        return "err";
    return modelNames()[(int) n];
}
} // namespace vornel::trellin
