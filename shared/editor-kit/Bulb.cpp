/*
 * Fills a disc in the current grey, then rims it in black inside the component's width.
 */
#include "shared/editor-kit/Bulb.h"

void Bulb::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth();
    // The multiplication copies the level into red, green and blue: 0x80 gives 0xff808080.
    g.setColour (juce::Colour ((juce::uint32) (0xff000000u + brightness * 0x010101u)));
    g.fillEllipse (0.0f, 0.0f, width, width);

    const float t = width / 5.0f;
    g.setColour (juce::Colour (0xff000000));
    g.drawEllipse (t / 2.0f, t / 2.0f, width - t, width - t, t);
}
