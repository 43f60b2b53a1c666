/*
 * Triggers the image button on the press and forces its toggle off on release.
 */
#include "shared/editor-kit/PombleButtonGate.h"

PombleButtonGate::PombleButtonGate()
{
    imageButton.setTriggeredOnMouseDown (true);
}

PombleButtonGate::~PombleButtonGate() = default;

void PombleButtonGate::mouseUp (const juce::MouseEvent&)
{
    imageButton.setToggleState (false, juce::sendNotificationSync);
}
