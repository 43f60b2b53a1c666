/*
 * Ties a slider, its caption label and a parameter together. Slider changes, from the user or the
 * attachment, refresh valueText and then the caption; mouse events from both children arrive
 * through listeners and switch the caption between name and value. Text typed into the caption
 * goes back to the slider when the editor closes, unless Escape closed it. LabelKnob adds the
 * rotary style and the layout.
 */
#include "shared/editor-kit/PombleKnob.h"

#include "shared/editor-kit/LookingFabulous.h"

namespace
{
juce::Font sharedFontAt (float height, float kerning)
{
    return juce::Font (getSharedFont().withHeight (height).withKerningFactor (kerning));
}

void setFontIfChanged (juce::Label& label, const juce::Font& font)
{
    // updateLabel runs on each mouse move, so an equal font is not set again.
    if (label.getFont() != font)
        label.setFont (font);
}
} // namespace

void PombleKnob::Caption::textEditorEscapeKeyPressed (juce::TextEditor& editor)
{
    // Set before the base call, which closes the editor and so runs captionEditorClosed, where the
    // flag is read.
    escapePressed = isBeingEdited();
    juce::Label::textEditorEscapeKeyPressed (editor);
}

//==============================================================================
PombleKnob::PombleKnob()
{
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    slider.addMouseListener (this, false);
    addAndMakeVisible (slider);

    valueLabel.setJustificationType (juce::Justification::centred);
    // Opens on a single click, not a double click; losing focus keeps the typed text instead of
    // discarding it.
    valueLabel.setEditable (true, false, false);
    valueLabel.addMouseListener (this, false);
    addAndMakeVisible (valueLabel);

    slider.onValueChange = [this]
    {
        valueText = slider.getTextFromValue (slider.getValue());
        updateLabel();
    };
    valueLabel.onEditorHide = [this] { captionEditorClosed(); };

    valueLabel.setColour (juce::Label::outlineColourId, juce::Colour (0x00000000));
    valueLabel.setColour (juce::Label::backgroundWhenEditingColourId, juce::Colour (0x96131415));
    valueLabel.setColour (juce::Label::outlineWhenEditingColourId, juce::Colour (0x50131415));
}

PombleKnob::~PombleKnob()
{
    // The attachment stops listening before the slider it drives goes.
    attachment.reset();
}

void PombleKnob::attachToParameter (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID)
{
    attachment.reset();
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, parameterID, slider);

    auto* parameter = state.getParameter (parameterID);
    jassert (parameter != nullptr);
    parameterName = parameter->getName (64);
    updateLabel();
    unitText = parameter->getLabel();
    setComponentID (parameterID);
}

void PombleKnob::updateLabel()
{
    // Setting a label's text closes its editor, which would throw away what the user is typing.
    if (valueLabel.isBeingEdited())
        return;

    if (isHoveredOrDragged())
    {
        valueLabel.setText (valueText + " " + unitText, juce::dontSendNotification);
        // At the default height of 24 the value is drawn at 16.8.
        setFontIfChanged (valueLabel, juce::Font (juce::FontOptions (0.7f * fontHeight, juce::Font::bold)));
    }
    else
    {
        valueLabel.setText (parameterName.toUpperCase(), juce::dontSendNotification);
        setFontIfChanged (valueLabel, sharedFontAt (fontHeight, kerning));
        valueLabel.setColour (juce::Label::backgroundColourId, juce::Colour (0x00000000));
    }
}

void PombleKnob::mouseMove (const juce::MouseEvent&)
{
    updateLabel();
}

void PombleKnob::mouseExit (const juce::MouseEvent&)
{
    updateLabel();
}

void PombleKnob::mouseDown (const juce::MouseEvent& e)
{
    if (MidiLearnBinding::isPopupClick (e.mods) && midiLearn.isBound())
        MidiLearnBinding::showMenuFor (*this);

    // A left press shows the bare value, which a click on the caption then opens for editing.
    if (e.mods.isLeftButtonDown())
        valueLabel.setText (valueText, juce::dontSendNotification);
}

void PombleKnob::midiLearnMenuCallback (int result, PombleKnob* knob)
{
    if (knob != nullptr)
        knob->midiLearn.handleMenuResult (result);
}

void PombleKnob::captionEditorClosed()
{
    // Escape cancels: the value stays as it was, whatever the caption showed.
    if (! valueLabel.takeEscapeFlag())
        slider.setValue (slider.getValueFromText (valueLabel.getText()), juce::sendNotification);

    // Reads the value back from the slider, since its range may have limited what was typed and an
    // unchanged value triggers no onValueChange.
    valueText = slider.getTextFromValue (slider.getValue());
    updateLabel();
}

//==============================================================================
LabelKnob::LabelKnob()
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
}

LabelKnob::~LabelKnob() = default;

void LabelKnob::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    const float f = fontHeight;

    setFontIfChanged (valueLabel, sharedFontAt (f, kerning));

    int captionX = 0;
    int captionWidth = w;

    if (knobInset > 0.0f)
    {
        // With w = 100 and an inset of 20 the side is 80 and the offset 10 on both axes.
        const int side = juce::roundToInt ((float) w - knobInset);
        const int offset = (int) ((float) (w - side) * 0.5f);
        slider.setBounds (offset, offset, side, side);
    }
    else
    {
        slider.setBounds (0, 0, w, w);

        if (knobInset < 0.0f)
        {
            // With w = 100 and an inset of -20 the caption is 80 wide and starts at 10.
            captionWidth = juce::roundToInt ((float) w + knobInset);
            captionX = (int) ((float) (w - captionWidth) * 0.5f);
        }
    }

    // Sits flush with the bottom edge; it overlaps a full-width knob when h is less than w plus
    // the caption's height.
    valueLabel.setBounds (captionX, h - (int) f, captionWidth, (int) f);
}
