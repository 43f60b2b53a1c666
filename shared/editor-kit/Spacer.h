#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// An empty component: the blank rows of the preset menu.
class Spacer : public juce::Component
{
public:
    Spacer() = default;
    ~Spacer() override = default;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Spacer)
};
