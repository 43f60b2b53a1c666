#pragma once

#include "plugins/reverb/ReverbProcessor.h"
#include "shared/frame/EditorFrame.h"

// The reverb window: the large Size knob inside the meter ring, Lo and Hi on the left, Spin and
// Position on the right, the Insert Mode switch with its caption, the Effect switch and the lamp
// that follows the tank's modulation, over the reverb artwork.
class VornelReverbAudioProcessorEditor : public EditorFrame
{
public:
    explicit VornelReverbAudioProcessorEditor (VornelReverbAudioProcessor& processor);
    ~VornelReverbAudioProcessorEditor() override;

    LabelKnob sizeKnob, spinKnob, loKnob, hiKnob, positionKnob;
    juce::Label insertLabel, modeLabel;
    PombleToggle insertModeToggle;

protected:
    juce::Image getBackgroundImage() override;
    // The lamp reads the LFO phase in (-0.5, 0.5]: dimmest near 0, half lit at the ends.
    float bulbBrightness (float phase) const override { return std::abs (phase) * 255.0f; }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VornelReverbAudioProcessorEditor)
};
