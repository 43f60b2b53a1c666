// The Trellin editor: its layout at several scales with the expert panel shown and hidden, the
// expert switch, the pitch buttons, the model selector, the read-out and the bulb.

#include "EditorTestSupport.h"
#include "plugins/trellin/TrellinEditor.h"
#include "plugins/trellin/TrellinLayout.h"
#include "plugins/trellin/TrellinProcessor.h"

namespace
{

// Runs each test against a prepared processor and adds two helpers for the group of widgets that
// the Expert parameter shows and hides.
class TrellinEditorTest
    : public editor_test::PluginEditorTest<VornelTrellinAudioProcessor, VornelTrellinAudioProcessorEditor>
{
protected:
    void SetUp() override
    {
        // The base set-up has to come first, since the next line already uses the processor.
        PluginEditorTest::SetUp();
        processor->prepareToPlay (44100.0, 512);
    }

    // The pointers lead into the open editor, so call this only after openEditor and don't keep
    // the list beyond the editor's life.
    std::vector<juce::Component*> expertPanel() const
    {
        return { &editor->expertImage, &editor->pitchUpButton, &editor->pitchDownButton, &editor->pitchCentsKnob,
                 &editor->realTimeLabel, &editor->pitchSemiKnob };
    }

    // True only when all six widgets are visible and direct children of the editor. The parent is
    // checked as well because isVisible reports just the component's own flag, which can stay set
    // on a widget that has been taken out of the window.
    bool panelShown() const
    {
        for (auto* c : expertPanel())
            if (! c->isVisible() || c->getParentComponent() != editor.get())
                return false;
        return true;
    }
};
} // namespace

TEST_F (TrellinEditorTest, EveryComponentSitsAtItsDesignRectangleTimesTheScale)
{
    auto& editor = openEditor();
    const auto placed = editor_test::withFramePlacements (editor, TrellinLayout::placements (editor));
    ASSERT_NE (editor.bulb, nullptr);
    // Both passes check the same table, so its rectangles must hold whether or not the panel is on
    // show.
    for (bool expert : { false, true })
    {
        setParameter ("Expert", expert ? 1.0f : 0.0f);
        // A parameter change made outside the editor reaches the panel on a timer tick; calling it
        // directly avoids waiting for the real timer.
        editor.timerCallback();
        EXPECT_EQ (panelShown(), expert);
        editor_test::expectEveryShownWidgetPlaced (editor, placed);
        for (const auto& [width, height] : { std::pair { 600, 310 }, std::pair { 1200, 620 }, std::pair { 900, 465 },
                                            std::pair { 480, 248 }, std::pair { 960, 496 } })
        {
            editor.setSize (width, height);
            // Every size keeps the design's 1200 by 620 ratio, so the width alone gives the scale:
            // 900 is 0.75 and 960 is 0.8, with heights 465 and 496 to match.
            const double scale = width / 1200.0;
            for (const auto& p : placed)
                EXPECT_EQ (p.component.getBounds(), p.at (scale)) << p.name << " at " << width << (expert ? ", expert" : "");
            editor_test::expectTableMeasures (TrellinLayout::placements (editor), scale);
        }
    }
}

// Truncation and rounding to even part company at halves: 19 at half scale is 9.5, which truncates
// to 9 but rounds to 10. The rectangles are therefore written out as numbers instead of being
// taken from the layout table.
TEST_F (TrellinEditorTest, AtHalfScaleTheTruncatedRowsAndTheDensityCaption)
{
    auto& editor = openEditor();
    ASSERT_EQ (editor.getWidth(), 600);
    ASSERT_EQ (editor.getHeight(), 310);
    EXPECT_EQ (editor.freezeToggle.getBounds(), juce::Rectangle<int> (85, 50, 9, 9));
    EXPECT_EQ (editor.modelCombo.getBounds(), juce::Rectangle<int> (256, 220, 90, 20));
    EXPECT_EQ (editor.bulb->getBounds(), juce::Rectangle<int> (426, 192, 9, 9));
    EXPECT_EQ (editor.densityKnob.getBounds(), juce::Rectangle<int> (230, 50, 140, 157));
    EXPECT_EQ (editor.densityKnob.slider.getBounds(), juce::Rectangle<int> (0, 0, 140, 140));
    // Measured inside the knob: 15 + 110 + 15 fills the 140-wide face, so the caption is centred.
    // It starts 3 pixels above the face's lower edge and ends at 137 + 20 = 157, the knob's full
    // height.
    EXPECT_EQ (editor.densityKnob.valueLabel.getBounds(), juce::Rectangle<int> (15, 137, 110, 20));
}

TEST_F (TrellinEditorTest, TheHiddenSwitchShowsAndHidesTheExpertPanel)
{
    auto& editor = openEditor();
    EXPECT_FALSE (panelShown());
    // The click is only posted here. Pumping the messages carries it to the parameter and the
    // panel before either is read.
    editor.expertToggle.triggerClick();
    editor_test::pumpMessages();
    EXPECT_EQ (processor->parameters.getRawParameterValue ("Expert")->load(), 1.0f);
    EXPECT_TRUE (panelShown());
    editor.expertToggle.triggerClick();
    editor_test::pumpMessages();
    EXPECT_FALSE (panelShown());

    // Automation reaches the panel at the next tick.
    setParameter ("Expert", 1.0f);
    editor.timerCallback();
    EXPECT_TRUE (panelShown());
}

TEST_F (TrellinEditorTest, EveryPitchClickPostsAStep)
{
    auto& editor = openEditor();
    setParameter ("PitchSemi", 12.0f);
    setParameter ("PitchCents", 50.0f);
    auto& tape = processor->engine.network.tape;
    // The step is semitones plus cents over a hundred, 12 + 50 / 100 = 12.5, negated for the down
    // button. The up button comes twice to show that a repeated click posts the same step again
    // and doesn't add up to 25.
    for (auto [button, step] : { std::pair { &editor.pitchUpButton, 12.5f }, std::pair { &editor.pitchUpButton, 12.5f },
                                 std::pair { &editor.pitchDownButton, -12.5f } })
    {
        button->triggerClick();
        editor_test::pumpMessages();
        // Taking the flag with exchange clears it, so the next pass can succeed only if its own
        // click raised it again.
        ASSERT_TRUE (tape.pitchStepPending.exchange (false));
        EXPECT_FLOAT_EQ (tape.pitchStepSemitones.load(), step);
    }
    // With both knobs at zero there is no step to post. The flag was cleared at the end of the
    // loop, so finding it still down shows that this click left it alone.
    setParameter ("PitchSemi", 0.0f);
    setParameter ("PitchCents", 0.0f);
    editor.pitchUpButton.triggerClick();
    editor_test::pumpMessages();
    EXPECT_FALSE (tape.pitchStepPending.load());
}

TEST_F (TrellinEditorTest, ModelSelectorReadoutBulbAndTexts)
{
    auto& editor = openEditor();
    EXPECT_EQ (editor.modelCombo.getText(), "Steady Big");
    setParameter ("Model", 5.0f);
    editor_test::pumpMessages();
    EXPECT_EQ (editor.modelCombo.getText(), "Fast Paced Small");
    // Item ids count from 1, as a JUCE combo box keeps 0 for no selection, so id 3 stands for
    // model value 2. The change is announced asynchronously, hence the pump before the parameter
    // is read.
    editor.modelCombo.setSelectedId (3);
    editor_test::pumpMessages();
    EXPECT_EQ (processor->parameters.getRawParameterValue ("Model")->load(), 2.0f);

    // The text is fixed to one decimal and rounded, not cut: 1234.56 reads as 1234.6.
    EXPECT_EQ (VornelTrellinAudioProcessorEditor::realTimeText (2000.0f), " Real Time: 2000.0 ms");
    EXPECT_EQ (VornelTrellinAudioProcessorEditor::realTimeText (1234.56f), " Real Time: 1234.6 ms");
    processor->engine.realTimeMs.store (500.0f);
    editor.timerCallback();
    EXPECT_EQ (editor.realTimeLabel.getText(), " Real Time: 500.0 ms");

    // The expected values fit (led + 1) * 127.5 cut to a whole number, with a floor of 23: -1
    // would give 0 but shows 23, 0 gives 127 and 1 gives 255.
    for (auto [led, brightness] : { std::pair { -1.0f, 23 }, std::pair { 0.0f, 127 }, std::pair { 1.0f, 255 } })
    {
        processor->engine.ledValue.store (led);
        editor.timerCallback();
        EXPECT_EQ ((int) editor.bulb->brightness, brightness) << led;
    }

    EXPECT_EQ (editor.freezeLabel.getText(), "FREEZE");
    EXPECT_EQ (editor.densityKnob.slider.getTooltip(),
               "Allows you to change the amount of the densification. Or to be more precise: the amount of delays "
               "that are involved");
    EXPECT_EQ (editor.pitchSemiKnob.slider.getTooltip(), "Pitch change in semitones (click 'up' or 'down' to apply)");
    // Only the start is compared, so the test doesn't depend on what follows the version number.
    EXPECT_TRUE (editor.versionLabel.getText().startsWith ("Vornel Trellin 1.1.1 "));
}

TEST_F (TrellinEditorTest, TogglesFollowFreezeAndBypass)
{
    auto& editor = openEditor();
    editor.freezeToggle.button.triggerClick();
    editor_test::pumpMessages();
    EXPECT_EQ (processor->parameters.getRawParameterValue ("Freeze")->load(), 1.0f);
    editor.bypassToggle.button.triggerClick();
    editor_test::pumpMessages();
    EXPECT_EQ (processor->parameters.getRawParameterValue ("Bypass")->load(), 0.0f);
    // Addresses are compared, so each widget must hold the processor's own slot at exactly this
    // index.
    EXPECT_EQ (editor.freezeToggle.midiLearn.getSlot(), &processor->midiLearnControllers[9]);
    EXPECT_EQ (editor.pitchCentsKnob.midiLearn.getSlot(), &processor->midiLearnControllers[6]);
}
