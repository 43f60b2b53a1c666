/*
 * Builds the plugin window by tying knobs and arrow buttons to parameters by ID and supplying the
 * embedded artwork. The constructor hands the base class the addresses of the engine's peak and
 * lamp atomics, binds the controls, and has the layout place them last, once they are all set up.
 */
#include "plugins/plivane/PlivaneEditor.h"

#include "shared/frame/ProductInfo.h"

#include "PlivaneImages.h"
#include "plugins/plivane/PlivaneLayout.h"

namespace
{
juce::Image image (const void* data, int size)
{
    // The cache shares one decoded image between requests, so asking again does not decode the
    // data again while it stays cached.
    return juce::ImageCache::getFromMemory (data, size);
}

// A momentary arrow: on while held, showing its pressed image.
void makeArrow (PombleButtonGate& button, const juce::Image& normal, const juce::Image& pressed)
{
    button.imageButton.setClickingTogglesState (true);
    // The button keeps its own size and scales the picture in proportion. The empty hover image
    // falls back to the normal one, and an alpha threshold of 0 makes transparent pixels clickable
    // too.
    button.imageButton.setImages (false, true, true, normal, 1.0f, juce::Colour(), juce::Image(), 1.0f, juce::Colour(),
                                  pressed, 1.0f, juce::Colour(), 0.0f);
}
} // namespace

VornelPlivaneAudioProcessorEditor::VornelPlivaneAudioProcessorEditor (VornelPlivaneAudioProcessor& p)
    : EditorFrame (p,
                   { &p.engine.peakInLeft, &p.engine.peakInRight, &p.engine.peakOutLeft, &p.engine.peakOutRight,
                     &p.engine.ledValue },
                   vornel::productVersionInfo())
{
    bindKnob (depthKnob, "Depth", "Sets the modulation depth of the delay time");
    bindKnob (rateKnob, "Rate", "Sets the speed of the LFO");
    bindKnob (modeKnob, "Mode", "Sets the mode of the plugin");
    bindKnob (stereoKnob, "Stereo", "Controls the width of the stereo field");
    bindKnob (mixKnob, "Mix", "Allows you to mix between a dry and a wet signal");

    using namespace PlivaneImages;
    makeArrow (modeUpButton, image (arrowRight_png, arrowRight_pngSize),
               image (arrowRightPressed_png, arrowRightPressed_pngSize));
    modeUpButton.imageButton.setButtonText ("mode");
    bindButton (modeUpButton, "ModeUp");
    makeArrow (modeDownButton, image (arrowLeft_png, arrowLeft_pngSize),
               image (arrowLeftPressed_png, arrowLeftPressed_pngSize));
    bindButton (modeDownButton, "ModeDown");

    finishConstruction (PlivaneLayout::placements (*this));
}

VornelPlivaneAudioProcessorEditor::~VornelPlivaneAudioProcessorEditor() = default;

juce::Image VornelPlivaneAudioProcessorEditor::getBackgroundImage()
{
    return image (PlivaneImages::background_png, PlivaneImages::background_pngSize);
}
