/*
 * Builds the compressor's window on the shared editor frame and keeps the gain-reduction strip
 * moving. The constructor gives the frame the addresses of the engine's peak meters, binds the
 * knobs under the same names the parameter table uses and ends with the layout. After that, each
 * timer tick copies the engine's atomic gain change into the strip.
 */
#include "plugins/compressor/CompressorEditor.h"

#include "shared/frame/ProductInfo.h"

#include "CompressorImages.h"
#include "plugins/compressor/CompressorLayout.h"

VornelCompressorAudioProcessorEditor::VornelCompressorAudioProcessorEditor (VornelCompressorAudioProcessor& p)
    : EditorFrame (p,
                   { &p.engine.inputPeakLeft, &p.engine.inputPeakRight, &p.engine.outputPeakLeft,
                     &p.engine.outputPeakRight, nullptr },
                   vornel::productVersionInfo()),
      compressor (p)
{
    // The strip takes the place a bulb has in the other editors: after the meters, before the
    // preset bar.
    catEye.value = 0.0f;
    addAndMakeVisible (catEye);
    // toBehind reorders components of one parent, so the strip has to be added first.
    catEye.toBehind (&presetBox);

    bindKnob (ratioKnob, "Ratio",
              "Sets the compression ratio. Lower values give softer compression. Higher values tend towards limiting");
    bindKnob (chokeKnob, "Choke", "Sets the choke level");
    bindKnob (mixKnob, "Mix", "Allows you to mix between a dry and a wet signal");
    bindKnob (attackKnob, "Attack", "Sets the attack time");
    bindKnob (releaseKnob, "Release", "Sets the release time");
    bindKnob (thresholdKnob, "Threshold", "Sets the threshold level. Compression will take place above this level");
    bindKnob (outKnob, "Out", "Sets the global output level");

    finishConstruction (CompressorLayout::placements (*this));
}

VornelCompressorAudioProcessorEditor::~VornelCompressorAudioProcessorEditor() = default;

juce::Image VornelCompressorAudioProcessorEditor::getBackgroundImage()
{
    // The cache keys on the data's address, so repeated calls can share one decoded image.
    return juce::ImageCache::getFromMemory (CompressorImages::background_png, CompressorImages::background_pngSize);
}

void VornelCompressorAudioProcessorEditor::onTimerTick()
{
    // Read, not cleared: the engine publishes the gain change of its latest sample.
    catEye.value = CatEyeSquare::valueForGainReduction (compressor.engine.gainReductionDb.load (std::memory_order_relaxed));
    // Only marks the strip dirty; the painting follows later on the message thread.
    catEye.repaint();
}
