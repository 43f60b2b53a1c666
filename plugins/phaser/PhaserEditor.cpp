#include "plugins/phaser/PhaserEditor.h"

#include "shared/frame/ProductInfo.h"

#include "PhaserImages.h"
#include "plugins/phaser/PhaserLayout.h"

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

    finishConstruction (PhaserLayout::placements (*this));
}

VornelPhaserAudioProcessorEditor::~VornelPhaserAudioProcessorEditor() = default;

juce::Image VornelPhaserAudioProcessorEditor::getBackgroundImage()
{
    return juce::ImageCache::getFromMemory (PhaserImages::background_png, PhaserImages::background_pngSize);
}
