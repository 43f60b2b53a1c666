// The Plivane editor: its layout at several scales, its widgets' bindings, the momentary arrow
// buttons that step the mode, the bulb and a render of the window.

#include "EditorTestSupport.h"
#include "unit/kit/KitTestSupport.h"

#include "plugins/plivane/PlivaneEditor.h"
#include "plugins/plivane/PlivaneLayout.h"
#include "plugins/plivane/PlivaneProcessor.h"

namespace
{
using editor_test::nearestEven;

// The second column is the index into the processor's midiLearnControllers. The knobs take 0 to 4,
// and the binding test below expects 5 for the bypass switch and 6 and 7 for the arrows, so a new
// row here must not reuse those.
const std::vector<editor_test::KnobRow> knobRows = {
    { "Depth", 0, "DEPTH", "Sets the modulation depth of the delay time" },
    { "Rate", 1, "RATE", "Sets the speed of the LFO" },
    { "Mode", 2, "MODE", "Sets the mode of the plugin" },
    { "Mix", 3, "MIX", "Allows you to mix between a dry and a wet signal" },
    { "Stereo", 4, "STEREO", "Controls the width of the stereo field" },
};

} // namespace

// Works the arrows by calling their mouse handlers directly, so no real pointer is needed, and
// reads the outcome from the processor's parameters rather than from the widgets.
class PlivaneEditorTest
    : public editor_test::PluginEditorTest<VornelPlivaneAudioProcessor, VornelPlivaneAudioProcessorEditor>
{
protected:
    // Gives the plain value, not the normalised one, so mode 3 reads as 3.0. The id must name an
    // existing parameter, because the pointer is dereferenced at once.
    float value (const char* id) const { return processor->parameters.getRawParameterValue (id)->load(); }

    // Takes the plain mode number. The host call expects 0 to 1, and without the conversion 1.0f
    // would select the top of the range instead of mode 1.
    void setMode (float mode)
    {
        auto* p = processor->parameters.getParameter ("Mode");
        p->setValueNotifyingHost (p->convertTo0to1 (mode));
    }

    // A press on an arrow's image button and the release the gate receives, where the mouse is let go.
    static void press (PombleButtonGate& arrow, juce::ModifierKeys mods = kit_test::leftButton())
    {
        // juce::Button declares mouseDown protected while juce::Component has it public, so the
        // cast is what lets the test call it. The call is virtual and still runs the button's own
        // handler.
        static_cast<juce::Component&> (arrow.imageButton).mouseDown (kit_test::mouseEvent (arrow.imageButton, mods, { 20, 20 }));
    }
    static void release (PombleButtonGate& arrow, juce::Point<float> at = { 20, 20 })
    {
        // The release carries no modifiers, as no button is held any more. A press that is not
        // followed by this leaves the arrow's parameter at 1.
        arrow.mouseUp (kit_test::mouseEvent (arrow.imageButton, {}, at));
    }
};

//==============================================================================
class PlivaneEditorLayout : public PlivaneEditorTest {};

TEST_F (PlivaneEditorLayout, EveryComponentSitsAtItsDesignRectangleTimesTheScale)
{
    auto& editor = openEditor();
    // The placements hold design rectangles and references to the components, so one table serves
    // every size in the loop below.
    const auto placed = editor_test::withFramePlacements (editor, PlivaneLayout::placements (editor));
    editor_test::expectEveryShownWidgetPlaced (editor, placed);
    ASSERT_NE (editor.bulb, nullptr);
    EXPECT_EQ (editor.getWidth(), 600);
    EXPECT_EQ (editor.getHeight(), 310);
    // Each pair keeps the 1200 by 620 proportion, since the scale is worked out from the width
    // alone: 960 / 1200 = 0.8 and 620 * 0.8 = 496. The sizes go up and then down, so a layout that
    // built on its previous bounds would drift and fail.
    for (const auto& [width, height] : { std::pair { 600, 310 }, std::pair { 1200, 620 }, std::pair { 960, 496 },
                                        std::pair { 900, 465 }, std::pair { 480, 248 } })
    {
        editor.setSize (width, height);
        const double scale = width / 1200.0;
        for (const auto& p : placed)
            EXPECT_EQ (p.component.getBounds(), p.at (scale)) << p.name << " at " << width;
    }
}

TEST_F (PlivaneEditorLayout, AtTheDefaultScaleHalvesGoToTheEvenNeighbour)
{
    // The editor opens 600 wide, a scale of 0.5, where each odd design coordinate lands on a half:
    // 253 gives 126.5 and goes to 126, while 255 gives 127.5 and goes to 128. Plain rounding up
    // would move such edges by a pixel.
    auto& editor = openEditor();
    EXPECT_EQ (editor.bulb->getBounds(), juce::Rectangle<int> (126, 161, 9, 9));
    EXPECT_EQ (editor.previousPresetButton.getBounds(), juce::Rectangle<int> (426, 4, 27, 30));
    EXPECT_EQ (editor.nextPresetButton.getBounds(), juce::Rectangle<int> (458, 4, 27, 30));
    EXPECT_EQ (editor.modeDownButton.getBounds(), juce::Rectangle<int> (208, 184, 40, 40));
    EXPECT_EQ (editor.modeUpButton.getBounds(), juce::Rectangle<int> (352, 184, 40, 40));
    EXPECT_EQ (editor.modeUpButton.imageButton.getBounds(), editor.modeUpButton.getLocalBounds());
}

TEST_F (PlivaneEditorLayout, KnobsAndMetersScaleTheirInnerMeasures)
{
    auto& editor = openEditor();
    for (const double scale : { 0.5, 0.8, 1.0 })
    {
        editor.setSize ((int) (1200 * scale), (int) (620 * scale));
        const auto s = (float) scale;
        editor_test::expectTableMeasures (PlivaneLayout::placements (editor), scale);
        // The Mode knob's face fills its width; its caption narrows by the inset.
        EXPECT_EQ (editor.modeKnob.slider.getWidth(), editor.modeKnob.getWidth());
        // The inset is 60 design units, so it takes 30 pixels at scale 0.5 and 48 at 0.8.
        EXPECT_EQ (editor.modeKnob.valueLabel.getWidth(), juce::roundToInt ((float) editor.modeKnob.getWidth() - 60.0f * s));
        // The meters' measures stay fractional, unlike component bounds: 476 at scale 0.8 is
        // 380.8.
        EXPECT_FLOAT_EQ (editor.inputMeterLeft.arcSize, 476.0f * s);
        EXPECT_FLOAT_EQ (editor.outputMeterLeft.arcSize, 432.0f * s);
        EXPECT_FLOAT_EQ (editor.outputMeterRight.centreY, 168.0f * s);
        EXPECT_FLOAT_EQ (editor.versionLabel.getFont().getHeight(), 22.0f * s);
    }
}

//==============================================================================
class PlivaneEditorBindings : public PlivaneEditorTest {};

TEST_F (PlivaneEditorBindings, WidgetsCarryTheirSlotsCaptionsAndTooltips)
{
    auto& editor = openEditor();
    editor_test::expectKnobBindings (*processor, editor, knobRows);
    EXPECT_EQ (editor.bypassToggle.button.getButtonText(), "red");
    // Comparing addresses shows that the widget is bound to this very element, which comparing
    // values could not, as unbound slots can hold equal values.
    EXPECT_EQ (editor.bypassToggle.midiLearn.getSlot(), &processor->midiLearnControllers[5]);

    // Each arrow has its own slot, its own images and no tooltip.
    const std::tuple<PombleButtonGate*, const char*, int> arrows[] = {
        { &editor.modeUpButton, "ModeUp", 6 }, { &editor.modeDownButton, "ModeDown", 7 } };
    for (const auto& [arrow, id, slot] : arrows)
    {
        EXPECT_EQ (arrow->getComponentID(), id);
        EXPECT_EQ (arrow->getName(), id);
        EXPECT_EQ (arrow->midiLearn.getSlot(), &processor->midiLearnControllers[(size_t) slot]) << id;
        // Toggling together with triggering on mouse down makes the press itself switch the button
        // on. The gate's mouseUp has to switch it off again, which the held-arrow test checks.
        EXPECT_TRUE (arrow->imageButton.getClickingTogglesState()) << id;
        EXPECT_TRUE (arrow->imageButton.getTriggeredOnMouseDown()) << id;
        EXPECT_TRUE (arrow->imageButton.getTooltip().isEmpty()) << id;
        EXPECT_EQ (arrow->imageButton.getNormalImage().getWidth(), 160) << id;
        EXPECT_EQ (arrow->imageButton.getDownImage().getHeight(), 160) << id;
        EXPECT_TRUE (arrow->isVisible()) << id;
    }
    EXPECT_EQ (editor.modeUpButton.imageButton.getButtonText(), "mode");
    // juce::Image compares the shared pixel data by identity, not pixel by pixel, so this shows
    // that the arrows hold different image objects.
    EXPECT_NE (editor.modeUpButton.imageButton.getNormalImage(), editor.modeDownButton.imageButton.getNormalImage());
}

TEST_F (PlivaneEditorBindings, ArrowsStepTheModeAndTheKnobFollows)
{
    auto& editor = openEditor();
    setMode (0.0f);
    // The second 3 checks the upper end: another press there leaves the mode at 3 and does not
    // wrap to 0.
    for (float expected : { 1.0f, 2.0f, 3.0f, 3.0f })
    {
        press (editor.modeUpButton);
        EXPECT_EQ (value ("ModeUp"), 1.0f);
        release (editor.modeUpButton);
        EXPECT_EQ (value ("ModeUp"), 0.0f);
        EXPECT_EQ (value ("Mode"), expected);
        // The knob is read after the queued messages have run, while the parameters above are
        // already right without that.
        editor_test::pumpMessages();
        EXPECT_EQ (editor.modeKnob.slider.getValue(), expected);
    }
    // Carries on from the 3 that the loop above left, and the repeated 0 checks the lower end in
    // the same way.
    for (float expected : { 2.0f, 1.0f, 0.0f, 0.0f })
    {
        press (editor.modeDownButton);
        release (editor.modeDownButton);
        EXPECT_EQ (value ("Mode"), expected);
    }
}

TEST_F (PlivaneEditorBindings, AHeldArrowStaysDownAndALetGoOutsideStillReleases)
{
    auto& editor = openEditor();
    setMode (1.0f);
    press (editor.modeUpButton);
    EXPECT_EQ (value ("ModeUp"), 1.0f);
    EXPECT_TRUE (editor.modeUpButton.imageButton.getToggleState()); // the pressed image shows
    // The mode has moved from 1 to 2 before any release, so the step belongs to the press.
    EXPECT_EQ (value ("Mode"), 2.0f);

    // The point lies far outside the 40 pixel arrow. The gate must still let go, and the mode must
    // stay at 2, because a release does not step again.
    release (editor.modeUpButton, { 900, -300 });
    EXPECT_EQ (value ("ModeUp"), 0.0f);
    EXPECT_FALSE (editor.modeUpButton.imageButton.getToggleState());
    EXPECT_EQ (value ("Mode"), 2.0f);
}

TEST_F (PlivaneEditorBindings, ARightClickOnAnArrowFiresItAndItsMenuLearnsItsOwnSlot)
{
    auto& editor = openEditor();
    setMode (1.0f);
    // The image button answers every mouse button; the menu itself needs a window manager to
    // show, so what opens it is checked: a popup click on a widget bound to a slot.
    press (editor.modeDownButton, kit_test::rightButton());
    release (editor.modeDownButton);
    EXPECT_EQ (value ("Mode"), 0.0f);
    EXPECT_EQ (value ("ModeDown"), 0.0f);
    EXPECT_TRUE (MidiLearnBinding::isPopupClick (kit_test::rightButton()));
    EXPECT_TRUE (editor.modeDownButton.midiLearn.isBound());

    // Calls the menu's callback with the id a chosen row would give. Slot 7 must change and slot
    // 6, which belongs to the other arrow, must not.
    PombleButton::midiLearnMenuCallback (MidiLearnBinding::startLearningId, &editor.modeDownButton);
    EXPECT_EQ (processor->midiLearnControllers[7].load(), MidiLearnBinding::learning);
    EXPECT_EQ (processor->midiLearnControllers[6].load(), MidiLearnBinding::none);
    PombleButton::midiLearnMenuCallback (MidiLearnBinding::detachId, &editor.modeDownButton);
    EXPECT_EQ (processor->midiLearnControllers[7].load(), MidiLearnBinding::none);
}

TEST_F (PlivaneEditorBindings, TheBulbFollowsTheLedValueFromItsFloor)
{
    auto& editor = openEditor();
    // The expected values fit 255 times the LED value, cut to a whole number and held between 23
    // and 255: 0.5 gives 127.5 and so 127, 0 is raised to 23, and 2.0 stops at 255.
    for (const auto& [led, brightness] : { std::pair { 0.0f, 23 }, std::pair { 0.5f, 127 }, std::pair { 1.0f, 255 },
                                           std::pair { 2.0f, 255 } })
    {
        processor->engine.ledValue = led;
        // Called by hand so that the test need not wait for the timer.
        editor.timerCallback();
        EXPECT_EQ ((int) editor.bulb->brightness, brightness) << led;
    }
}

TEST_F (PlivaneEditorBindings, RendersTheWindowAtBothScales)
{
    auto& editor = openEditor();
    for (const int width : { 600, 1200 })
    {
        const auto image = editor_test::renderEditor (editor, width, "PlivaneEditor");
        ASSERT_EQ (image.getWidth(), width);
        // Sample points are given in design units. At width 600, (456, 380) and (744, 380) become
        // (228, 190) and (372, 190), which lie inside the two arrows, 14 pixels above their middle
        // row.
        const double s = width / 1200.0;
        // Knob faces and the arrows' discs are dark on the light panel.
        for (const auto centre : { juce::Point<int> (100, 214), juce::Point<int> (600, 240), juce::Point<int> (456, 380),
                                   juce::Point<int> (744, 380) })
            EXPECT_LT (image.getPixelAt (nearestEven (centre.x * s), nearestEven (centre.y * s)).getBrightness(), 0.45f)
                << centre.toString();
        // A bare spot of the panel. The gap between 0.45 and 0.6 keeps the test from depending on
        // exact colours.
        EXPECT_GT (image.getPixelAt (nearestEven (60 * s), nearestEven (480 * s)).getBrightness(), 0.6f);
    }
}
