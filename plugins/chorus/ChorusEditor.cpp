#include "plugins/chorus/ChorusEditor.h"

#include "shared/frame/ProductInfo.h"

#include "ChorusImages.h"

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
    bindToggle (bypassToggle, "Bypass", "red");

    finishConstruction();
}

VornelChorusAudioProcessorEditor::~VornelChorusAudioProcessorEditor() = default;

juce::Image VornelChorusAudioProcessorEditor::getBackgroundImage()
{
    return juce::ImageCache::getFromMemory (ChorusImages::background_png, ChorusImages::background_pngSize);
}

void VornelChorusAudioProcessorEditor::layoutEditor()
{
    if (bulb != nullptr)
        bulb->setBounds (scaled (91, 322, 18, 18));

    auto placeKnob = [this] (LabelKnob& knob, juce::Rectangle<int> bounds, float inset, float fontHeight)
    {
        knob.knobInset = scaledFloat (inset);
        knob.fontHeight = scaledFloat (fontHeight);
        knob.setBounds (scaled (bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight()));
    };
    placeKnob (timeKnob, { 460, 100, 280, 314 }, -60.0f, 46.0f);
    placeKnob (rateKnob, { 30, 144, 140, 172 }, 0.0f, 34.0f);
    placeKnob (depthKnob, { 190, 144, 140, 172 }, 0.0f, 34.0f);
    placeKnob (feedbackKnob, { 840, 114, 200, 202 }, 60.0f, 34.0f);
    placeKnob (mixKnob, { 1030, 144, 140, 172 }, 0.0f, 34.0f);

    bypassToggle.setBounds (scaled (1156, 520, 18, 18));
    stereoToggle.setBounds (scaled (1091, 361, 18, 18));

    // "STEREO" over "MODE", under the stereo switch.
    auto placeCaption = [this] (juce::Label& label, juce::Rectangle<int> bounds)
    {
        labelKerning = 0.3f;
        setFontIfChanged (label, juce::Font (getSharedFont().withHeight (scaledFloat (34.0)).withKerningFactor (labelKerning)));
        label.setBounds (scaled (bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight()));
    };
    placeCaption (stereoLabel, { 1019, 388, 160, 30 });
    placeCaption (modeLabel, { 1019, 414, 160, 30 });
}
