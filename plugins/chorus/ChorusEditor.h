#pragma once

#include "plugins/chorus/ChorusProcessor.h"
#include "shared/frame/EditorFrame.h"

// The chorus window: five knobs, the Stereo and Bypass switches with their captions, the bulb
// that follows the LFO and the meter ring, over the chorus artwork.
class VornelChorusAudioProcessorEditor : public EditorFrame
{
public:
    explicit VornelChorusAudioProcessorEditor (VornelChorusAudioProcessor& processor);
    ~VornelChorusAudioProcessorEditor() override;

    LabelKnob rateKnob, depthKnob, timeKnob, feedbackKnob, mixKnob;
    juce::Label stereoLabel, modeLabel;
    PombleToggle stereoToggle;

protected:
    juce::Image getBackgroundImage() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VornelChorusAudioProcessorEditor)
};
