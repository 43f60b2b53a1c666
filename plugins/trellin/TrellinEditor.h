#pragma once

#include "plugins/trellin/TrellinProcessor.h"
#include "shared/frame/EditorFrame.h"

// The Trellin window: eight knobs round the Density knob, the Freeze lamp with its caption,
// the model selector, the effect switch, the bulb that follows the Spin LFO and the meter ring,
// over the Trellin artwork. An invisible switch near the lower left corner shows the expert
// panel: the two pitch-step knobs, the up and down buttons that apply the step, their picture
// and the read-out of the tape's current delay time.
class VornelTrellinAudioProcessorEditor : public EditorFrame
{
public:
    explicit VornelTrellinAudioProcessorEditor (VornelTrellinAudioProcessor& processor);
    ~VornelTrellinAudioProcessorEditor() override;

    // Shows or hides the expert panel as "Expert" says (every paint and timer tick does).
    void updateExpertPanel();
    // " Real Time: 1234.6 ms" for a tape time in ms.
    static juce::String realTimeText (float milliseconds);

    LabelKnob inputKnob, feedbackKnob, densityKnob, toneKnob, outputKnob, mixKnob, timeKnob, spinKnob;
    LabelKnob pitchSemiKnob, pitchCentsKnob;
    juce::Label freezeLabel, realTimeLabel;
    juce::ToggleButton expertToggle;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> expertAttachment;
    ComboBoxImproved modelCombo;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> modelAttachment;
    PombleToggle freezeToggle;
    juce::ImageButton pitchUpButton, pitchDownButton;
    juce::ImageComponent expertImage;

protected:
    juce::Image getBackgroundImage() override;
    void paintOverBackground (juce::Graphics& g) override;
    // The LFO runs from -1 to 1; the lamp from its floor to white.
    float bulbBrightness (float ledValue) const override { return (1.0f + ledValue) * 0.5f * 255.0f; }
    void onTimerTick() override;

private:
    VornelTrellinAudioProcessor& trellinProcessor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VornelTrellinAudioProcessorEditor)
};
