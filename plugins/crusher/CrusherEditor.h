#pragma once

#include "plugins/crusher/CrusherProcessor.h"
#include "shared/frame/EditorFrame.h"

// The crusher window: the large Sample Rate knob inside the meter ring, six smaller knobs and
// the effect switch, over the crusher artwork. No bulb; "ULaw" has no widget.
class VornelCrusherAudioProcessorEditor : public EditorFrame
{
public:
    explicit VornelCrusherAudioProcessorEditor (VornelCrusherAudioProcessor& processor);
    ~VornelCrusherAudioProcessorEditor() override;

    LabelKnob biasKnob, ditherKnob, rateKnob, inputFilterKnob, outputFilterKnob, bitsKnob, mixKnob;

protected:
    juce::Image getBackgroundImage() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VornelCrusherAudioProcessorEditor)
};
