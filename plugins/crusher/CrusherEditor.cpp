/*
 * Builds the crusher's window on the shared EditorFrame. The base class gets the addresses of the
 * engine's four peak atomics, which process() raises and the window reads and zeroes, and a null
 * pointer where a bulb value would go. The constructor then binds seven knobs to parameters and
 * hands the layout's placements to finishConstruction.
 */
#include "plugins/crusher/CrusherEditor.h"

#include "shared/frame/ProductInfo.h"

#include "CrusherImages.h"
#include "plugins/crusher/CrusherLayout.h"

VornelCrusherAudioProcessorEditor::VornelCrusherAudioProcessorEditor (VornelCrusherAudioProcessor& p)
    : EditorFrame (p,
                   { &p.engine.inputPeakLeft, &p.engine.inputPeakRight, &p.engine.outputPeakLeft,
                     &p.engine.outputPeakRight, nullptr },
                   vornel::productVersionInfo())
{
    // The second argument must match an ID in parameterTable() exactly, since it ties the knob to
    // its parameter.
    bindKnob (bitsKnob, "Bits", "Sets the number of bits the input signal is degraded to");
    bindKnob (mixKnob, "Mix", "Allows you to mix between a dry and a wet signal");
    bindKnob (biasKnob, "Bias", "Adds a DC component to the threshold");
    bindKnob (ditherKnob, "Dither", "Adds noise to reduce harmonic distortions");
    bindKnob (rateKnob, "Rate", "Sets the frequency with which the signal is resampled");
    bindKnob (inputFilterKnob, "InputFilter", "Shifts the cut off point of the input filter");
    bindKnob (outputFilterKnob, "OutputFilter", "Shifts the cut off point of the output filter");

    finishConstruction (CrusherLayout::placements (*this));
}

VornelCrusherAudioProcessorEditor::~VornelCrusherAudioProcessorEditor() = default;

juce::Image VornelCrusherAudioProcessorEditor::getBackgroundImage()
{
    return juce::ImageCache::getFromMemory (CrusherImages::background_png, CrusherImages::background_pngSize);
}
