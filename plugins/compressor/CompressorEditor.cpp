#include "plugins/compressor/CompressorEditor.h"

#include "shared/frame/ProductInfo.h"

#include "CompressorImages.h"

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
    catEye.toBehind (&presetBox);

    bindKnob (ratioKnob, "Ratio",
              "Sets the compression ratio. Lower values give softer compression. Higher values tend towards limiting");
    bindKnob (chokeKnob, "Choke", "Sets the choke level");
    bindKnob (mixKnob, "Mix", "Allows you to mix between a dry and a wet signal");
    bindKnob (attackKnob, "Attack", "Sets the attack time");
    bindKnob (releaseKnob, "Release", "Sets the release time");
    bindKnob (thresholdKnob, "Threshold", "Sets the threshold level. Compression will take place above this level");
    bindKnob (outKnob, "Out", "Sets the global output level");

    bypassToggle.button.setClickingTogglesState (true);
    bindToggle (bypassToggle, "Bypass", "red");

    finishConstruction();
}

VornelCompressorAudioProcessorEditor::~VornelCompressorAudioProcessorEditor() = default;

juce::Image VornelCompressorAudioProcessorEditor::getBackgroundImage()
{
    return juce::ImageCache::getFromMemory (CompressorImages::background_png, CompressorImages::background_pngSize);
}

void VornelCompressorAudioProcessorEditor::layoutEditor()
{
    // The strip's edges are truncated, not rounded, so it keeps to the recess drawn round it.
    const auto truncated = [this] (double v) { return (int) (v * scale); };
    catEye.setBounds (truncated (456), truncated (436), truncated (288), truncated (18));

    auto placeKnob = [this] (LabelKnob& knob, juce::Rectangle<int> bounds, float inset, float fontHeight)
    {
        knob.knobInset = scaledFloat (inset);
        knob.fontHeight = scaledFloat (fontHeight);
        knob.setBounds (scaled (bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight()));
    };
    placeKnob (ratioKnob, { 460, 100, 280, 314 }, -60.0f, 46.0f);
    placeKnob (chokeKnob, { 100, 304, 160, 188 }, 0.0f, 34.0f);
    placeKnob (mixKnob, { 940, 304, 160, 188 }, 0.0f, 34.0f);
    placeKnob (attackKnob, { 30, 144, 140, 172 }, 0.0f, 34.0f);
    placeKnob (releaseKnob, { 180, 134, 160, 182 }, 20.0f, 34.0f);
    placeKnob (thresholdKnob, { 840, 114, 200, 202 }, 60.0f, 34.0f);
    placeKnob (outKnob, { 1030, 144, 140, 172 }, 0.0f, 34.0f);

    bypassToggle.setBounds (scaled (1156, 520, 18, 18));
}

void VornelCompressorAudioProcessorEditor::onTimerTick()
{
    // Read, not cleared: the engine publishes the gain change of its latest sample.
    catEye.value = CatEyeSquare::valueForGainReduction (compressor.engine.gainReductionDb.load (std::memory_order_relaxed));
    catEye.repaint();
}
