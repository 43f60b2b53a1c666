#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A round lamp of grey level brightness, a circle as wide as the component at its top left.
class Bulb : public juce::Component
{
public:
    Bulb() = default;
    ~Bulb() override = default;

    void paint (juce::Graphics&) override;

    juce::uint8 brightness = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Bulb)
};
