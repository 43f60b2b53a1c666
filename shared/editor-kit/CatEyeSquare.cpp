#include "shared/editor-kit/CatEyeSquare.h"

#include <cmath>

float CatEyeSquare::valueForGainReduction (float gainReductionDb) noexcept
{
    // The constant is a shade above 1/60: 59.988 dB, not 60, fills the strip.
    return std::cbrt (gainReductionDb * -0.01667f);
}

void CatEyeSquare::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.setColour (juce::Colour (0xff131415));
    g.fillAll();

    // A tiny positive gain change (denormal offsets at ratio 1:1) gives a slightly negative value.
    // A value that is not a number reads as no reduction too.
    if (! (value >= 0.0f))
        value = 0.0f;

    // Past 1 each bar already covers the strip; drawing it no longer keeps the rectangles finite.
    const float share = juce::jmin (value, 1.0f);

    g.setColour (juce::Colour (0xa000ffff));
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, share * w, h));

    g.setColour (juce::Colour (0xa000ffff));
    const float l = (1.0f - share) * w;
    g.fillRect (juce::Rectangle<float> (l, 0.0f, w - l, h));
}
