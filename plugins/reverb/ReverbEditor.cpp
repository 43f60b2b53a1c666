#include "plugins/reverb/ReverbEditor.h"

#include "shared/frame/ProductInfo.h"

#include "ReverbImages.h"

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
    bindKnob (spinKnob, "ReverbMod",
              "Determines the amount of detuning of the reverb. Increasing depth results in a fuller, richer sound");
    bindKnob (positionKnob, "Position", "Enables you to set the position of the listener");
    bindToggle (insertModeToggle, "ReverbInsertMode", "white");
    showCaption (insertLabel, "INSERT");
    showCaption (modeLabel, "MODE");
    bindToggle (bypassToggle, "Bypass", "red");

    finishConstruction();
}

VornelReverbAudioProcessorEditor::~VornelReverbAudioProcessorEditor() = default;

juce::Image VornelReverbAudioProcessorEditor::getBackgroundImage()
{
    return juce::ImageCache::getFromMemory (ReverbImages::background_png, ReverbImages::background_pngSize);
}

void VornelReverbAudioProcessorEditor::layoutEditor()
{
    if (bulb != nullptr)
        bulb->setBounds (scaled (931, 322, 18, 18));

    placeKnob (sizeKnob, { 460, 100, 280, 314 }, -60.0f, 46.0f);
    placeKnob (loKnob, { 30, 144, 140, 172 }, 0.0f, 34.0f);
    placeKnob (hiKnob, { 190, 144, 140, 172 }, 0.0f, 34.0f);
    placeKnob (spinKnob, { 870, 144, 140, 172 }, 0.0f, 34.0f);
    placeKnob (positionKnob, { 1010, 124, 180, 192 }, 40.0f, 34.0f);

    bypassToggle.setBounds (scaled (1156, 520, 18, 18));
    insertModeToggle.setBounds (scaled (1091, 361, 18, 18));

    // "INSERT" over "MODE", under the insert-mode switch.
    labelKerning = 0.2f;
    placeCaption (insertLabel, { 1019, 388, 160, 30 }, 34.0f, labelKerning);
    placeCaption (modeLabel, { 1019, 414, 160, 30 }, 34.0f, labelKerning);
}
