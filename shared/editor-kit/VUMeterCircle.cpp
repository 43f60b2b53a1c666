/*
 * Smooths peak readings into a level with a held peak and draws both as bars clipped to a ring
 * sector. setLevel updates the state and asks for a repaint. paint turns level and peak into bar
 * counts with barsFor, lays down the unlit bars prepared in the constructor and fills the lit ones
 * over them.
 */
#include "shared/editor-kit/VUMeterCircle.h"

#include <cmath>

namespace
{
// Counts from 1, as paint does for visible bars; the background loop counts from 0 and so
// subtracts 1.
constexpr int firstRedBar = 41;

// Bars lit for a level: the cube root of 0.51 × level over 50 bars, so a reading of 1 (0 dB)
// lights just under 40. A reading that is not a number lights nothing.
float barsFor (float value)
{
    float c = std::cbrt (0.51f * value);
    if (! (c > 0.0f))
        c = 0.0f;
    return juce::jmin (c, 1.0f) * (float) VUMeterCircle::numBars;
}
} // namespace

VUMeterCircle::VUMeterCircle() : backgroundImage (juce::Image::ARGB, 300, 250, false)
{
    juce::Graphics g (backgroundImage);
    g.fillAll (juce::Colour (0xff000000));

    for (int j = 0; j < numBars; ++j)
    {
        const juce::Colour bar (j >= firstRedBar - 1 ? 0xffff0000 : 0xffffffff);
        g.setColour (bar.withAlpha ((juce::uint8) 0x33));
        g.fillRect (0, 247 - 5 * j, 300, 3);
    }
}

VUMeterCircle::~VUMeterCircle() = default;

void VUMeterCircle::setLevel (float value)
{
    // An infinite peak (one bad sample upstream) would make the level inf - inf = NaN on the
    // next reading and stop the meter for good; such a reading counts as silence.
    if (! std::isfinite (value))
        value = 0.0f;
    // In silence the level settles near 1e-18 instead of shrinking into denormals. With the
    // default coefficient a fall from 1 towards 0.5 first moves by 0.2 × 0.5, to 0.9.
    float d = (value + 1.0e-18f) - level;
    if (! (d > 0.0f))
        d *= releaseCoefficient;
    level += d;

    const int previousTicks = holdTicks;
    holdTicks = previousTicks - 1;

    // A peak set with 50 ticks survives 49 further lower updates; the next one finds 1 tick left
    // and restarts from the current level.
    if (previousTicks >= 2)
    {
        if (level >= peak)
        {
            peak = level;
            holdTicks = peakHoldUpdates;
        }
    }
    else
    {
        peak = 0.0f;
        holdTicks = 0;

        if (level >= 0.0f)
        {
            peak = level;
            holdTicks = peakHoldUpdates;
        }
    }

    repaint();
}

void VUMeterCircle::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    const float lit = barsFor (level);
    const float held = barsFor (peak);

    const float outerRadius = arcSize / 2.0f;
    const float innerRadius = (arcSize - 0.12666667f * width) / 2.0f;
    const float cx = startAngle < 0.0f ? width : 0.0f;
    const float cy = centreY;

    juce::Path sector;
    sector.startNewSubPath (cx + outerRadius * std::sin (startAngle), cy - outerRadius * std::cos (startAngle));
    sector.lineTo (cx + innerRadius * std::sin (endAngle), cy - innerRadius * std::cos (endAngle));
    sector.addCentredArc (cx, cy, innerRadius, innerRadius, 0.0f, endAngle, 0.0f, false);
    sector.addCentredArc (cx, cy, outerRadius, outerRadius, 0.0f, 0.0f, endAngle, false);
    g.reduceClipRegion (sector);

    g.drawImage (backgroundImage, 0, 0, getWidth(), getHeight(), 0, 0, backgroundImage.getWidth(),
                 backgroundImage.getHeight());

    const float barHeight = 0.012f * height;
    const float gap = 0.008f * height;
    const float step = barHeight + gap;
    auto fillBar = [&] (int i, juce::Colour colour)
    {
        g.setColour (colour);
        // At height 250 bar i starts at 252 - 5i: bar 1 at 247, over the lowest background bar,
        // and bar 0 just below the visible area.
        g.fillRect (juce::Rectangle<float> (0.0f, height + gap - (float) i * step, width, barHeight));
    };

    const int n = (int) std::floor (lit);
    for (int i = 0; i <= n; ++i)
        fillBar (i, juce::Colour (i >= firstRedBar ? 0xffff0000 : 0xffe6e6e6));

    // For lit = 39.95 the bars up to 39 are full and bar 40 gets an alpha of about 242.
    const float fraction = lit - (float) n;
    if (fraction > 0.01f)
    {
        const juce::Colour partial (n + 1 >= firstRedBar ? 0xffff0000 : 0xffffffff);
        fillBar (n + 1, partial.withAlpha ((juce::uint8) juce::roundToInt (juce::jlimit (0.0f, 1.0f, fraction) * 255.0f)));
    }

    const float heldFloor = std::floor (held);
    // Rounds up beyond a hundredth: 39.95 gives bar 40. Silence gives bar 0, which is out of view.
    const int peakBar = (int) heldFloor + (held - heldFloor > 0.01f ? 1 : 0);
    fillBar (peakBar, juce::Colour (0xffffff00));
}
