#pragma once

#include "shared/editor-kit/PombleButton.h"

// The momentary form: its parameter is 1 from mouse-down to mouse-up, so a 0-to-1 stepped
// parameter fires once per click. The owner makes imageButton toggle on click.
class PombleButtonGate : public PombleButton
{
public:
    PombleButtonGate();
    ~PombleButtonGate() override;

    // Releases the trigger wherever the mouse is let go.
    void mouseUp (const juce::MouseEvent&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PombleButtonGate)
};
