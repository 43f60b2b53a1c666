#include "plugins/phaser/PhaserEditor.h"

#include "shared/frame/ProductInfo.h"

#include "PhaserImages.h"

VornelPhaserAudioProcessorEditor::VornelPhaserAudioProcessorEditor (VornelPhaserAudioProcessor& p)
    : EditorFrame (p,
                   { &p.engine.peakInLeft, &p.engine.peakInRight, &p.engine.peakOutLeft, &p.engine.peakOutRight,
                     &p.engine.ledValue },
                   vornel::productVersionInfo())
{
    bindKnob (rateKnob, "Rate", juce::CharPointer_UTF8 ("Sets the speed of the LFO\xe2\x80\x99s."));
    bindKnob (toneKnob, "Tone", "Changes the character of the phaser");
    bindKnob (centerKnob, "Center", "Sets the center frequency of the notch in pitch (midi notes)");
    bindKnob (phaseKnob, "Phase", juce::CharPointer_UTF8 ("Sets the degrees that the LFO\xe2\x80\x99s will be out of phase."));
    bindKnob (depthKnob, "Depth", "Determines how much the pitch will be modulated up or down in semitones");
    bindKnob (bassKnob, "Bass", "Gives you more or less low");
    bindKnob (trebleKnob, "Treble", "Gives you more or less high");

    bypassToggle.button.setClickingTogglesState (true);
    bindToggle (bypassToggle, "Bypass", "red");

    finishConstruction();
}

VornelPhaserAudioProcessorEditor::~VornelPhaserAudioProcessorEditor() = default;

juce::Image VornelPhaserAudioProcessorEditor::getBackgroundImage()
{
    return juce::ImageCache::getFromMemory (PhaserImages::background_png, PhaserImages::background_pngSize);
}

void VornelPhaserAudioProcessorEditor::layoutEditor()
{
    if (bulb != nullptr)
        bulb->setBounds (scaled (171, 498, 18, 18));

    struct Placement
    {
        LabelKnob& knob;
        juce::Rectangle<int> bounds;
        float inset, fontHeight;
    };
    // Depth in the ring; the pairs beside it on the shoulders, Rate and Tone below them.
    const Placement placements[] = {
        { depthKnob, { 460, 100, 280, 314 }, -60.0f, 46.0f },  { centerKnob, { 30, 144, 140, 172 }, 0.0f, 34.0f },
        { phaseKnob, { 190, 144, 140, 172 }, 0.0f, 34.0f },    { bassKnob, { 870, 144, 140, 172 }, 0.0f, 34.0f },
        { trebleKnob, { 1030, 144, 140, 172 }, 0.0f, 34.0f },  { rateKnob, { 100, 304, 160, 188 }, 0.0f, 34.0f },
        { toneKnob, { 940, 304, 160, 188 }, 0.0f, 34.0f },
    };
    for (const auto& p : placements)
    {
        p.knob.knobInset = scaledFloat (p.inset);
        p.knob.fontHeight = scaledFloat (p.fontHeight);
        p.knob.setBounds (scaled (p.bounds.getX(), p.bounds.getY(), p.bounds.getWidth(), p.bounds.getHeight()));
    }

    bypassToggle.setBounds (scaled (1156, 520, 18, 18));
}
