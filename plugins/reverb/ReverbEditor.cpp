/*
 * Builds the reverb window on the shared editor frame. It hands the frame the addresses of the
 * engine's four peak values and LFO phase, so the processor must outlive the window. Knobs and
 * switch are tied to parameters by ID, and those IDs have to match the reverb's parameter table.
 */
#include "plugins/reverb/ReverbEditor.h"

#include "shared/frame/ProductInfo.h"

#include "ReverbImages.h"
#include "plugins/reverb/ReverbLayout.h"

VornelReverbAudioProcessorEditor::VornelReverbAudioProcessorEditor (VornelReverbAudioProcessor& p)
    : EditorFrame (p,
                   { &p.engine.inputPeakLeft, &p.engine.inputPeakRight, &p.engine.outputPeakLeft,
                     &p.engine.outputPeakRight, &p.engine.lfoPhase },
                   vornel::productVersionInfo())
{
    bindKnob (loKnob, "ReverbLo",
              "Determines how much low frequencies there will be in the reverb signal and how fast they die out (the material of the room)");
    bindKnob (hiKnob, "ReverbHi",
              "Determines how much high frequencies there will be in the reverb signal and how fast they die out (the material of the room)");
    bindKnob (sizeKnob, "ReverbSize", "Sets the size of the reverb (the reverberation time of the room)");
    // ReverbMod is the ID of the parameter listed as Spin; the link goes by the ID.
    bindKnob (spinKnob, "ReverbMod",
              "Determines the amount of detuning of the reverb. Increasing depth results in a fuller, richer sound");
    bindKnob (positionKnob, "Position", "Enables you to set the position of the listener");
    bindToggle (insertModeToggle, "ReverbInsertMode", "white");
    showCaption (insertLabel, "INSERT");
    showCaption (modeLabel, "MODE");
    finishConstruction (ReverbLayout::placements (*this));
}

VornelReverbAudioProcessorEditor::~VornelReverbAudioProcessorEditor() = default;

juce::Image VornelReverbAudioProcessorEditor::getBackgroundImage()
{
    // JUCE's image cache returns the decoded picture while it still holds it, sparing another PNG
    // decode.
    return juce::ImageCache::getFromMemory (ReverbImages::background_png, ReverbImages::background_pngSize);
}
