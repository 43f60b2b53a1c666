// The reverb editor's layout at its scales, its widgets' bindings, its lamp and a render.

#include "EditorTestSupport.h"

#include "plugins/reverb/ReverbEditor.h"
#include "plugins/reverb/ReverbLayout.h"
#include "plugins/reverb/ReverbProcessor.h"

#include <cfenv>
#include <cmath>

namespace
{
using editor_test::nearestEven;
} // namespace

// Adds nothing of its own: it binds the shared fixture to this plug-in's processor and editor
// types and gives the tests their suite name. Each test gets the window from openEditor and
// reaches the plug-in through processor.
class ReverbEditor : public editor_test::PluginEditorTest<VornelReverbAudioProcessor, VornelReverbAudioProcessorEditor>
{
};

TEST_F (ReverbEditor, EveryComponentSitsAtItsDesignRectangleTimesTheScale)
{
    auto& editor = openEditor();
    // The table is built once and holds references to the live widgets, so getBounds in the loop
    // reads their current place after each resize, while p.at works out the expected rectangle
    // afresh for that scale.
    const auto placed = editor_test::withFramePlacements (editor, ReverbLayout::placements (editor));
    editor_test::expectEveryShownWidgetPlaced (editor, placed);
    ASSERT_NE (editor.bulb, nullptr);
    EXPECT_EQ (editor.getWidth(), 600);
    // The sizes keep the 1200 by 620 proportions, so one factor serves both axes: 600 by 310 is
    // 0.5, 840 by 434 is 0.7 and 480 by 248 is 0.4. A size off that ratio would have no single
    // scale to test against.
    for (const auto& [width, height] : { std::pair { 600, 310 }, std::pair { 1200, 620 }, std::pair { 840, 434 },
                                        std::pair { 480, 248 } })
    {
        editor.setSize (width, height);
        const double scale = width / 1200.0;
        for (const auto& p : placed)
            EXPECT_EQ (p.component.getBounds(), p.at (scale)) << p.name << " at " << width;
    }
}

// The window opens at half the design width, where an odd design coordinate lands on a half.
// Rounding to the even neighbour takes both 465.5 and 466.5 to 466, whereas rounding up would give
// 466 and 467. The expected numbers are literals, so they don't lean on the rounding helper.
TEST_F (ReverbEditor, AtTheDefaultScaleHalvesGoToTheEvenNeighbour)
{
    auto& editor = openEditor();
    EXPECT_EQ (editor.bulb->getX(), 466);
    EXPECT_EQ (editor.insertModeToggle.getPosition(), juce::Point<int> (546, 180));
    EXPECT_EQ (editor.insertLabel.getX(), 510);
    EXPECT_EQ (editor.modeLabel.getX(), 510);
}

TEST_F (ReverbEditor, KnobsAndCaptionsScaleTheirInnerMeasures)
{
    auto& editor = openEditor();
    // Full size must come last: the face and caption rectangles checked after the loop are read
    // from the editor as the final pass leaves it.
    for (const double scale : { 0.5, 1.0 })
    {
        editor.setSize ((int) (1200 * scale), (int) (620 * scale));
        const auto s = (float) scale;
        editor_test::expectTableMeasures (ReverbLayout::placements (editor), scale);
        // The sign of the inset picks what shrinks. The Size knob's negative value narrows its
        // caption, and the Position knob's positive one shrinks its face.
        EXPECT_FLOAT_EQ (editor.sizeKnob.knobInset, -60.0f * s);
        EXPECT_FLOAT_EQ (editor.sizeKnob.fontHeight, 46.0f * s);
        EXPECT_FLOAT_EQ (editor.positionKnob.knobInset, 40.0f * s);
        for (auto* knob : { &editor.loKnob, &editor.hiKnob, &editor.spinKnob, &editor.positionKnob })
            EXPECT_FLOAT_EQ (knob->fontHeight, 34.0f * s);
        for (auto* caption : { &editor.insertLabel, &editor.modeLabel })
        {
            EXPECT_FLOAT_EQ (caption->getFont().getHeight(), 34.0f * s);
            // The kerning factor is a proportion of the font height, so it stays at 0.2 at both
            // scales while the height itself is multiplied.
            EXPECT_FLOAT_EQ (caption->getFont().getExtraKerningFactor(), 0.2f);
        }
    }
    // At full size the Size knob's face is the square (460, 100, 280, 280), its caption narrowed to
    // 220; the Position knob's face is shrunk into (1030, 144, 140, 140).
    EXPECT_EQ (editor.sizeKnob.slider.getBounds(), juce::Rectangle<int> (0, 0, 280, 280));
    // With the inset of -60 the caption is 280 - 60 = 220 wide and starts at (280 - 220) / 2 = 30.
    // Its top at 268 lies 12 pixels above the face's lower edge, so the two overlap.
    EXPECT_EQ (editor.sizeKnob.valueLabel.getBounds(), juce::Rectangle<int> (30, 268, 220, 46));
    // The inset of 40 is shared by both sides: the face starts at 20 and is 140 wide, which leaves
    // 20 on the right of a 180-wide knob.
    EXPECT_EQ (editor.positionKnob.slider.getBounds(), juce::Rectangle<int> (20, 20, 140, 140));
}

TEST_F (ReverbEditor, WidgetsCarryTheirTextsTooltipsAndVersion)
{
    auto& editor = openEditor();
    EXPECT_EQ (editor.loKnob.slider.getTooltip(),
               "Determines how much low frequencies there will be in the reverb signal and how fast they die out (the material of the room)");
    EXPECT_EQ (editor.hiKnob.slider.getTooltip(),
               "Determines how much high frequencies there will be in the reverb signal and how fast they die out (the material of the room)");
    EXPECT_EQ (editor.sizeKnob.slider.getTooltip(), "Sets the size of the reverb (the reverberation time of the room)");
    EXPECT_EQ (editor.spinKnob.slider.getTooltip(),
               "Determines the amount of detuning of the reverb. Increasing depth results in a fuller, richer sound");
    EXPECT_EQ (editor.positionKnob.slider.getTooltip(), "Enables you to set the position of the listener");
    EXPECT_EQ (editor.insertModeToggle.button.getButtonText(), "white");
    EXPECT_EQ (editor.bypassToggle.button.getButtonText(), "red");
    EXPECT_EQ (editor.insertLabel.getText(), "INSERT");
    EXPECT_EQ (editor.modeLabel.getText(), "MODE");
    EXPECT_EQ (editor.versionLabel.getText(), "Vornel Reverb 1.1.1 ");
    // triggerClick only posts the click, so the longer text with revision and hash can't be read
    // until the messages have been pumped.
    editor.versionButton.triggerClick();
    editor_test::pumpMessages();
    EXPECT_EQ (editor.versionLabel.getText(), "Vornel Reverb 1.1.1 (r947) hash e6619a6e");
}

TEST_F (ReverbEditor, TheLampFollowsTheLfoPhase)
{
    auto& editor = openEditor();
    // The expected values fit the phase's magnitude times 255, cut to a whole number, with a floor
    // of 23: 0.25 gives 63.75 and so 63, and 0.05 gives 12.75, which the floor lifts to 23.
    // Negative phases light the lamp like positive ones.
    const std::pair<float, int> cases[] = { { 0.0f, 23 }, { 0.05f, 23 }, { 0.25f, 63 }, { -0.25f, 63 }, { 0.5f, 127 }, { -0.5f, 127 } };
    for (const auto& [phase, brightness] : cases)
    {
        // The phase is written straight into the engine and the tick is called by hand, so the
        // result depends on neither audio nor timing.
        processor->engine.lfoPhase = phase;
        editor.timerCallback();
        EXPECT_EQ ((int) editor.bulb->brightness, brightness) << phase;
    }
}

TEST_F (ReverbEditor, KnobsAndSwitchesFollowTheirParameters)
{
    auto& editor = openEditor();
    auto* size = processor->parameters.getParameter ("ReverbSize");
    // setValueNotifyingHost takes a normalised value, hence the conversion from the knob's own
    // units.
    size->setValueNotifyingHost (size->convertTo0to1 (72.0f));
    // Insert mode is put at 0 here so that the single click further down has to bring it to 1.
    // Bypass is not set first, so its expected 0 rests on the value a new processor starts with.
    processor->parameters.getParameter ("ReverbInsertMode")->setValueNotifyingHost (0.0f);
    editor_test::pumpMessages();
    EXPECT_NEAR (editor.sizeKnob.slider.getValue(), 72.0, 0.01);
    EXPECT_FALSE (editor.insertModeToggle.button.getToggleState());

    editor.insertModeToggle.button.triggerClick();
    editor.bypassToggle.button.triggerClick();
    editor_test::pumpMessages();
    EXPECT_EQ (processor->parameters.getRawParameterValue ("ReverbInsertMode")->load(), 1.0f);
    EXPECT_EQ (processor->parameters.getRawParameterValue ("Bypass")->load(), 0.0f);
    // Comparing addresses shows that the switch works on the processor's own slot, not on a copy
    // or on a neighbour's.
    EXPECT_EQ (editor.insertModeToggle.midiLearn.getSlot(), &processor->midiLearnControllers[6]);
    EXPECT_EQ (editor.bypassToggle.midiLearn.getSlot(), &processor->midiLearnControllers[5]);
}

TEST_F (ReverbEditor, RendersTheWindowAtBothScales)
{
    editor_test::expectRendersAtBothScales (openEditor(), "ReverbEditor", { { 100, 214 }, { 600, 240 }, { 1100, 214 } });
}
