/*
 * Wraps an image button so that a parameter drives its toggle state and a popup click opens the
 * MIDI-learn menu. The listener set in the constructor brings the child's presses to mouseDown
 * here. The menu's answer returns through the static callback to the binding.
 */
#include "shared/editor-kit/PombleButton.h"

PombleButton::PombleButton()
{
    // No images until the owner sets them; they scale into the button with proportions kept,
    // and the whole bounds take clicks.
    imageButton.setImages (false, true, true, {}, 1.0f, {}, {}, 1.0f, {}, {}, 1.0f, {}, 0.0f);
    imageButton.addMouseListener (this, false);
    addAndMakeVisible (imageButton);
}

PombleButton::~PombleButton()
{
    // The attachment refers to imageButton, so it goes while the button still exists.
    buttonAttachment.reset();
}

void PombleButton::attachToParameter (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID)
{
    // Drops the old attachment first, so two never drive the button at once.
    buttonAttachment.reset();
    buttonAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (state, parameterID,
                                                                                                imageButton);

    auto* parameter = state.getParameter (parameterID);
    jassert (parameter != nullptr);
    setName (parameter->getName (64));
    setComponentID (parameterID);
}

void PombleButton::mouseDown (const juce::MouseEvent& e)
{
    if (MidiLearnBinding::isPopupClick (e.mods) && midiLearn.isBound())
        MidiLearnBinding::showMenuFor (*this);
}

void PombleButton::resized()
{
    imageButton.setBounds (0, 0, getWidth(), getHeight());
}

void PombleButton::midiLearnMenuCallback (int result, PombleButton* button)
{
    if (button != nullptr)
        button->midiLearn.handleMenuResult (result);
}
