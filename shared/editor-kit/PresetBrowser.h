/*
 * Paints its whole area in light grey at alpha 0xe3, about 89 percent opaque, and holds no state.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A plain translucent panel.
class PresetBrowser : public juce::Component
{
public:
    PresetBrowser() = default;
    ~PresetBrowser() override = default;

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xe3d1d1d1)); }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowser)
};
