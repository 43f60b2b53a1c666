#pragma once

#include "shared/editor-kit/MidiLearn.h"
#include "shared/platform/JuceCompat.h"

#include <memory>
#include <utility>

// A slider with a caption under it. The caption shows the parameter's name in capitals, its
// value and unit while the mouse is over the knob or drags it, and opens a text editor on a
// single click so the user can type a value. A popup click opens the MIDI-learn menu.
//
// Binding, by the editor: attachToParameter (tree, id), then midiLearn.bind (slot, change).
class PombleKnob : public juce::Component
{
public:
    // The caption label. It remembers whether its editor was closed with Escape, so the knob can
    // leave the value alone then.
    class Caption : public juce::Label
    {
    public:
        // True once after an Escape closed the editor; reading it clears it.
        bool takeEscapeFlag() noexcept { return std::exchange (escapePressed, false); }

    protected:
        void textEditorEscapeKeyPressed (juce::TextEditor& editor) override;

    private:
        bool escapePressed = false;
    };

    PombleKnob();
    ~PombleKnob() override;

    // Binds the slider to the parameter (range, value, default and text functions come with it)
    // and takes the parameter's name and unit for the caption. The ID must name a parameter.
    void attachToParameter (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID);

    // Refreshes the caption; does nothing while the user is typing in it.
    virtual void updateLabel();

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;

    // Result of the MIDI-learn menu; null when the knob was deleted while the menu was open.
    static void midiLearnMenuCallback (int result, PombleKnob* knob);

    juce::Slider slider;
    Caption valueLabel;
    juce::String parameterName;
    juce::String valueText { "0.00" };
    juce::String unitText;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

    // Caption font height and kerning factor; editors set them on every layout.
    float fontHeight = 24.0f;
    float kerning = 0.2f;

    MidiLearnBinding midiLearn;

protected:
    // Whether the caption shows value and unit rather than the name.
    virtual bool isHoveredOrDragged() { return isMouseOverOrDragging (true); }

private:
    void captionEditorClosed();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PombleKnob)
};

// The knob the editors place: a rotary slider in a square with the caption along the bottom.
class LabelKnob : public PombleKnob
{
public:
    LabelKnob();
    ~LabelKnob() override;

    void resized() override;

    // Positive: the knob square shrinks by this many pixels and is centred; negative: the caption
    // narrows by this many pixels and is centred; 0: both take the full width.
    float knobInset = 0.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LabelKnob)
};
