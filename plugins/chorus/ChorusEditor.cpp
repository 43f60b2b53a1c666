/*
 * Builds the chorus window by tying each control to a parameter through its ID, then laying out
 * all the controls over the background image.
 */
#include "plugins/chorus/ChorusEditor.h"

#include "shared/frame/ProductInfo.h"

#include "ChorusImages.h"
#include "plugins/chorus/ChorusLayout.h"

// The meter and bulb values go to the frame as addresses inside p.engine, which the engine updates
// at the end of a processed block, so the processor must outlive this window.
VornelChorusAudioProcessorEditor::VornelChorusAudioProcessorEditor (VornelChorusAudioProcessor& p)
    : EditorFrame (p,
                   { &p.engine.inputPeakLeft, &p.engine.inputPeakRight, &p.engine.outputPeakLeft,
                     &p.engine.outputPeakRight, &p.engine.ledValue },
                   vornel::productVersionInfo())
{
    bindKnob (rateKnob, "Rate", "Sets the modulation rate");
    bindKnob (depthKnob, "Depth", "Sets the modulation depth");
    bindKnob (timeKnob, "Time", "Sets the delay time");
    bindKnob (feedbackKnob, "Feedback", "Sets the feedback for a flanging effect");
    bindKnob (mixKnob, "Mix", "Allows you to mix between a dry and a wet signal");
    bindToggle (stereoToggle, "Stereo", "white");
    showCaption (stereoLabel, "STEREO");
    showCaption (modeLabel, "MODE");

    finishConstruction (ChorusLayout::placements (*this));
}

VornelChorusAudioProcessorEditor::~VornelChorusAudioProcessorEditor() = default;

juce::Image VornelChorusAudioProcessorEditor::getBackgroundImage()
{
    // The image cache keeps the decoded picture, so asking again while it is cached does not
    // decode the PNG a second time.
    return juce::ImageCache::getFromMemory (ChorusImages::background_png, ChorusImages::background_pngSize);
}
