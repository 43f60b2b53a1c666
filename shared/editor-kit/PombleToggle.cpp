/*
 * Joins a toggle button to a parameter and to the MIDI-learn menu. Presses on the button child
 * reach mouseDown through the listener, and a menu result returns by way of the static callback.
 */
#include "shared/editor-kit/PombleToggle.h"

PombleToggle::PombleToggle()
{
    button.addMouseListener (this, false);
    addAndMakeVisible (button);
}

PombleToggle::~PombleToggle()
{
    // The attachment refers to button, so it is released before the members go.
    attachment.reset();
}

void PombleToggle::attachToParameter (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID)
{
    attachment.reset();
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (state, parameterID, button);

    auto* parameter = state.getParameter (parameterID);
    jassert (parameter != nullptr);
    setName (parameter->getName (64));
    setComponentID (parameterID);
}

void PombleToggle::mouseDown (const juce::MouseEvent& e)
{
    if (MidiLearnBinding::isPopupClick (e.mods) && midiLearn.isBound())
        MidiLearnBinding::showMenuFor (*this);
}

void PombleToggle::resized()
{
    button.setBounds (0, 0, getWidth(), getHeight());
}

void PombleToggle::midiLearnMenuCallback (int result, PombleToggle* toggle)
{
    if (toggle != nullptr)
        toggle->midiLearn.handleMenuResult (result);
}
