#pragma once

#include "shared/editor-kit/MidiLearn.h"
#include "shared/platform/JuceCompat.h"

#include <memory>

// An image button bound to a parameter, with the MIDI-learn menu on a popup click. The owner
// gives imageButton its images and clicking behaviour.
//
// Binding, by the editor: attachToParameter (tree, id), then midiLearn.bind (slot, change).
class PombleButton : public juce::Component
{
public:
    PombleButton();
    ~PombleButton() override;

    // Binds the image button's toggle state to the parameter; the button takes the parameter's
    // name and its ID as component ID. The ID must name a parameter.
    void attachToParameter (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID);

    void mouseDown (const juce::MouseEvent&) override;
    void resized() override;

    // Result of the MIDI-learn menu; null when the button was deleted while the menu was open.
    static void midiLearnMenuCallback (int result, PombleButton* button);

    juce::ImageButton imageButton;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> buttonAttachment;
    MidiLearnBinding midiLearn;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PombleButton)
};
