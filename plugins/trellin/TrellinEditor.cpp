/*
 * Builds the plugin window and keeps it in step with the engine. The constructor ties widgets to
 * parameters by ID, hands their placements to EditorFrame and then sets the expert panel's first
 * state. After that the panel follows by polling: timer ticks and background paints read the
 * engine's Expert flag and show or hide the panel, and the tick also refreshes the delay read-out.
 * Pitch clicks go the other way, straight to the processor.
 */
#include "plugins/trellin/TrellinEditor.h"

#include "plugins/trellin/TrellinParameters.h"
#include "shared/frame/ProductInfo.h"

#include "TrellinImages.h"
#include "plugins/trellin/TrellinLayout.h"

#include <cmath>

VornelTrellinAudioProcessorEditor::VornelTrellinAudioProcessorEditor (VornelTrellinAudioProcessor& p)
    : EditorFrame (p,
                   { &p.engine.peakInLeft, &p.engine.peakInRight, &p.engine.peakOutLeft, &p.engine.peakOutRight,
                     &p.engine.ledValue },
                   vornel::productVersionInfo()),
      trellinProcessor (p)
{
    // The second argument is a parameter ID and has to match a row of parameterTable() letter for
    // letter.
    bindKnob (mixKnob, "Mix", "Allows you to mix between a dry and a wet signal");
    bindKnob (inputKnob, "Input", "Controls the input signal level");
    bindKnob (feedbackKnob, "Feedback", "Controls the amount of repetitions");
    bindKnob (densityKnob, "Density",
              "Allows you to change the amount of the densification. Or to be more precise: the amount of delays "
              "that are involved");
    bindKnob (toneKnob, "Tone", "Determines whether the focus of the effect will lie more in the high or in the low");
    bindKnob (outputKnob, "Output", "Controls the output signal level");
    bindKnob (timeKnob, "Time", "Sets the delay time");
    bindKnob (spinKnob, "Spin", "Adds movement to the Trellin's delays.");

    freezeToggle.button.setClickingTogglesState (true);
    bindToggle (freezeToggle, "Freeze", "white");
    showCaption (freezeLabel, "FREEZE");

    // The items come first, so the attachment selects the current model at once.
    addAndMakeVisible (modelCombo);
    const auto& names = vornel::trellin::modelNames();
    // Item IDs start at 1 because a JUCE combo box keeps 0 for "nothing selected". The attachment
    // works by item index, so the six names line up with Model values 0 to 5.
    for (int i = 0; i < names.size(); ++i)
        modelCombo.addItem (names[i], i + 1);
    modelAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (p.parameters, "Model",
                                                                                                modelCombo);
    // The dark field of the artwork shows through.
    modelCombo.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0x00000000));

    // "expert" draws nothing: an invisible hit area over the mark in the artwork.
    expertToggle.setClickingTogglesState (true);
    expertToggle.setButtonText ("expert");
    expertAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (p.parameters, "Expert",
                                                                                               expertToggle);
    // This also fires on hover and press, which does no harm because updateExpertPanel() can run
    // any number of times with the same result.
    expertToggle.onStateChange = [this] { updateExpertPanel(); };
    addAndMakeVisible (expertToggle);

    // The expert panel's widgets join the editor when it is first shown.
    bindKnob (pitchSemiKnob, "PitchSemi", "Pitch change in semitones (click 'up' or 'down' to apply)");
    bindKnob (pitchCentsKnob, "PitchCents", "Pitch change in cents (click 'up' or 'down' to apply)");
    // Taking the two knobs out again lets updateExpertPanel() add them after the picture, so that
    // they lie in front of it.
    for (auto* knob : { &pitchSemiKnob, &pitchCentsKnob })
        removeChildComponent (knob);
    expertImage.setInterceptsMouseClicks (false, false); // a picture over the panel, not a control
    pitchUpButton.onClick = [this] { trellinProcessor.pitchUpClicked(); };
    pitchDownButton.onClick = [this] { trellinProcessor.pitchDownClicked(); };
    // A blank placeholder until the first timer tick writes the real text.
    realTimeLabel.setText (" ", juce::dontSendNotification);
    realTimeLabel.setColour (juce::Label::textColourId, juce::Colour (0xfff5f0f0));
    realTimeLabel.setJustificationType (juce::Justification::centred);

    // The placements refer to the members of this editor, so the widgets are set up before this
    // call.
    finishConstruction (TrellinLayout::placements (*this));

    // The plates exist once the first layout has fetched them.
    setPlateImages (pitchUpButton);
    setPlateImages (pitchDownButton);
    // Sets the panel for a window opened while Expert is already on.
    updateExpertPanel();
}

VornelTrellinAudioProcessorEditor::~VornelTrellinAudioProcessorEditor()
{
    // The attachments let go of their widgets before the widgets go.
    modelAttachment.reset();
    expertAttachment.reset();
}

juce::Image VornelTrellinAudioProcessorEditor::getBackgroundImage()
{
    return juce::ImageCache::getFromMemory (TrellinImages::background_png, TrellinImages::background_pngSize);
}

juce::String VornelTrellinAudioProcessorEditor::realTimeText (float milliseconds)
{
    // Rounding happens here, before the text is made: 1234.56 ms gives 12346 tenths and "1234.6",
    // while the exact half 0.25 ms gives 2.5, then 2 tenths and "0.2".
    const auto tenths = std::nearbyint ((double) milliseconds * 10.0); // halves to even
    return " Real Time: " + juce::String (tenths / 10.0, 1) + " ms";
}

void VornelTrellinAudioProcessorEditor::updateExpertPanel()
{
    const auto picture = juce::ImageCache::getFromMemory (TrellinImages::expert_png, TrellinImages::expert_pngSize);
    // The image cache returns the same shared picture each time and the comparison looks at that
    // shared data, not at pixels, so running this on every paint stays cheap.
    if (expertImage.getImage() != picture)
        expertImage.setImage (picture);

    const bool shown = trellinProcessor.engine.expertMode.load (std::memory_order_relaxed);
    // The order matters: children added later lie in front, so the picture comes first and the
    // controls end up above it.
    juce::Component* panel[] { &expertImage, &pitchUpButton, &pitchDownButton, &pitchCentsKnob, &realTimeLabel,
                               &pitchSemiKnob };
    for (auto* c : panel)
    {
        // A widget joins once, at the first showing, and is still invisible until setVisible
        // below. Later changes only toggle its visibility, which keeps the stacking order.
        if (shown && c->getParentComponent() != this)
            addChildComponent (c);
        c->setVisible (shown);
    }
}

void VornelTrellinAudioProcessorEditor::paintOverBackground (juce::Graphics& g)
{
    EditorFrame::paintOverBackground (g);
    // Lets the panel follow an Expert change that came from the host or a preset, without a click
    // in this window.
    updateExpertPanel();
}

void VornelTrellinAudioProcessorEditor::onTimerTick()
{
    realTimeLabel.setText (realTimeText (trellinProcessor.engine.realTimeMs.load (std::memory_order_relaxed)),
                           juce::dontSendNotification);
    updateExpertPanel();
}
