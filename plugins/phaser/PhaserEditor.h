#pragma once

#include "plugins/phaser/PhaserProcessor.h"
#include "shared/frame/EditorFrame.h"

// The phaser window: the large Depth knob inside the meter ring, Center and Phase on the left,
// Bass and Treble on the right, Rate and Tone below them, the lamp that follows the LFO and the
// effect switch, over the phaser artwork.
class VornelPhaserAudioProcessorEditor : public EditorFrame
{
public:
    explicit VornelPhaserAudioProcessorEditor (VornelPhaserAudioProcessor& processor);
    ~VornelPhaserAudioProcessorEditor() override;

    LabelKnob centerKnob, phaseKnob, depthKnob, bassKnob, trebleKnob, rateKnob, toneKnob;

protected:
    juce::Image getBackgroundImage() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VornelPhaserAudioProcessorEditor)
};
