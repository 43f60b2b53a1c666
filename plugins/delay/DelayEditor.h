#pragma once

#include "plugins/delay/DelayProcessor.h"
#include "shared/frame/EditorFrame.h"

// The delay window: six knobs round the time knob, the delay-type box, the sync and effect
// switches with their captions, the bulb that follows the modulation and the meter ring, over
// the delay artwork.
//
// The time knob shows "Time" in milliseconds while sync is off and "SyncTIME" as a note
// division while it is on; flipping the sync switch converts the one into the other at the
// host's tempo so the echo keeps about its length.
class VornelDelayAudioProcessorEditor : public EditorFrame
{
public:
    explicit VornelDelayAudioProcessorEditor (VornelDelayAudioProcessor& processor);
    ~VornelDelayAudioProcessorEditor() override;

    // The sync switch's click, and its answer to a "Sync" change made elsewhere: writes into the
    // parameter that the new sync state uses the length of the one it leaves. A preset chosen
    // with the editor open keeps its own value of the parameter its "Sync" state uses.
    void syncToggleClicked();

    LabelKnob toneKnob, feedbackKnob, timeKnob, spinKnob, mixKnob, pingPongKnob;
    ComboBoxImproved delayTypeBox;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> delayTypeAttachment;
    juce::Label delayTypeLabel, syncLabel;
    PombleToggle syncToggle;
    // The processor's sync flag as the timer last followed it with the time knob.
    bool lastSyncState = false;

    // The delay models in "TapeMode" order; item ids are index + 1.
    static const juce::StringArray& delayTypeNames();

protected:
    juce::Image getBackgroundImage() override;
    // The modulation runs from -1 to 1; the lamp glows from its floor up to about three quarters.
    float bulbBrightness (float ledValue) const override { return (ledValue + 0.5f) * 0.5f * 255.0f; }
    // Rebinds the time knob when the sync state has changed.
    void onTimerTick() override;

private:
    VornelDelayAudioProcessor& delayProcessor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VornelDelayAudioProcessorEditor)
};
