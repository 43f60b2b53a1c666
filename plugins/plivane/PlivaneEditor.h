#pragma once

#include "plugins/plivane/PlivaneProcessor.h"
#include "shared/frame/EditorFrame.h"

// The Plivane window: the large Mode knob in the centre with the two arrow buttons that step it,
// Depth and Rate on the left, Stereo and Mix on the right, the effect switch, the bulb that
// follows the LFOs and the meter ring, over the Plivane artwork.
class VornelPlivaneAudioProcessorEditor : public EditorFrame
{
public:
    explicit VornelPlivaneAudioProcessorEditor (VornelPlivaneAudioProcessor& processor);
    ~VornelPlivaneAudioProcessorEditor() override;

    LabelKnob rateKnob, depthKnob, modeKnob, stereoKnob, mixKnob;
    PombleButtonGate modeUpButton, modeDownButton;

protected:
    juce::Image getBackgroundImage() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VornelPlivaneAudioProcessorEditor)
};
