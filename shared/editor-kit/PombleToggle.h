#pragma once

#include "shared/editor-kit/MidiLearn.h"
#include "shared/platform/JuceCompat.h"

#include <memory>

// A toggle button bound to a parameter. The button text chooses its look in LookingFabulous
// ("red", "white", "bypass", "browse", "expert"); the editor sets it and the clicking behaviour.
// A popup click opens the MIDI-learn menu.
//
// Binding, by the editor: attachToParameter (tree, id), then midiLearn.bind (slot, change).
class PombleToggle : public juce::Component
{
public:
    PombleToggle();
    ~PombleToggle() override;

    // Binds the button's toggle state to the parameter; the toggle takes the parameter's name
    // and its ID as component ID. The ID must name a parameter.
    void attachToParameter (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID);

    void mouseDown (const juce::MouseEvent&) override;
    void resized() override;

    // Result of the MIDI-learn menu; null when the toggle was deleted while the menu was open.
    static void midiLearnMenuCallback (int result, PombleToggle* toggle);

    juce::ToggleButton button;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> attachment;
    MidiLearnBinding midiLearn;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PombleToggle)
};
