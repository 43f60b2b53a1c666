#include "plugins/crusher/CrusherEditor.h"

#include "shared/frame/ProductInfo.h"

#include "CrusherImages.h"

VornelCrusherAudioProcessorEditor::VornelCrusherAudioProcessorEditor (VornelCrusherAudioProcessor& p)
    : EditorFrame (p,
                   { &p.engine.inputPeakLeft, &p.engine.inputPeakRight, &p.engine.outputPeakLeft,
                     &p.engine.outputPeakRight, nullptr },
                   vornel::productVersionInfo())
{
    bindKnob (bitsKnob, "Bits", "Sets the number of bits the input signal is degraded to");
    bindKnob (mixKnob, "Mix", "Allows you to mix between a dry and a wet signal");
    bindKnob (biasKnob, "Bias", "Adds a DC component to the threshold");
    bindKnob (ditherKnob, "Dither", "Adds noise to reduce harmonic distortions");
    bindKnob (rateKnob, "Rate", "Sets the frequency with which the signal is resampled");
    bindKnob (inputFilterKnob, "InputFilter", "Shifts the cut off point of the input filter");
    bindKnob (outputFilterKnob, "OutputFilter", "Shifts the cut off point of the output filter");

    bypassToggle.button.setClickingTogglesState (true);
    bindToggle (bypassToggle, "Bypass", "red");

    finishConstruction();
}

VornelCrusherAudioProcessorEditor::~VornelCrusherAudioProcessorEditor() = default;

juce::Image VornelCrusherAudioProcessorEditor::getBackgroundImage()
{
    return juce::ImageCache::getFromMemory (CrusherImages::background_png, CrusherImages::background_pngSize);
}

void VornelCrusherAudioProcessorEditor::layoutEditor()
{
    // The filter knobs show a smaller face inside a wider caption with tighter lettering.
    placeKnob (rateKnob, { 460, 100, 280, 314 }, 0.0f, 40.0f);
    placeKnob (biasKnob, { 30, 144, 140, 172 }, 0.0f, 34.0f);
    placeKnob (ditherKnob, { 190, 144, 140, 172 }, 0.0f, 34.0f);
    placeKnob (inputFilterKnob, { 850, 124, 180, 192 }, 40.0f, 34.0f, 0.06f);
    placeKnob (outputFilterKnob, { 1000, 114, 200, 202 }, 60.0f, 34.0f, 0.06f);
    placeKnob (bitsKnob, { 100, 304, 160, 188 }, 0.0f, 34.0f);
    placeKnob (mixKnob, { 940, 304, 160, 188 }, 0.0f, 34.0f);

    bypassToggle.setBounds (scaled (1156, 520, 18, 18));
}
