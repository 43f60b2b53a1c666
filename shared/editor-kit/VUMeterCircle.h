#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// One bar meter of the editors' round gauge: up to 50 horizontal bars clipped to a ring sector,
// lit from the cube root of the level, the top ten red, the held peak bar yellow.
//
// The editor sets the arc geometry on every layout and calls setLevel every 40 ms with the
// peak reading it has just read and cleared.
class VUMeterCircle : public juce::Component
{
public:
    static constexpr int numBars = 50;
    static constexpr int peakHoldUpdates = 50;

    VUMeterCircle();
    ~VUMeterCircle() override;

    // One update with a linear peak reading (0 or more): rises at once, falls by
    // releaseCoefficient of the distance per update, holds its peak for 50 updates.
    void setLevel (float value);

    void paint (juce::Graphics&) override;

    float getLevel() const noexcept { return level; }
    float getPeak() const noexcept { return peak; }
    int getHoldTicks() const noexcept { return holdTicks; }

    // Share of the distance to a lower reading that the level falls per update.
    float releaseCoefficient = 0.2f;

    // Ring geometry, in pixels and radians (0 up, clockwise). A negative startAngle puts the
    // ring's centre on the meter's right edge, otherwise on its left edge.
    float arcSize = 0.0f;     // outer diameter
    float startAngle = 0.0f;  // the sector's slanted end on the outer edge
    float endAngle = 0.0f;    // where the sector ends on the inner edge
    float centreY = 0.0f;

private:
    float level = 0.0f;
    float peak = 0.0f;
    int holdTicks = 0;
    juce::Image backgroundImage;  // the 50 unlit bars, drawn once

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VUMeterCircle)
};
