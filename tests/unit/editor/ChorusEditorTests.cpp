// The chorus editor's layout at its scales, its widgets' bindings and a render of the window.

#include "EditorTestSupport.h"
#include "plugins/chorus/ChorusLayout.h"

#include <cfenv>
#include <cmath>

using editor_test::EditorTest;

namespace
{
using editor_test::nearestEven;
using editor_test::scaledDesign;
} // namespace

// Adds nothing to its base; it gives these tests their own suite name.
class ChorusEditorLayout : public EditorTest {};

TEST_F (ChorusEditorLayout, EveryComponentSitsAtItsDesignRectangleTimesTheScale)
{
    auto& editor = openEditor();
    // The list is built once and holds references to the live components, so the same entries can
    // be compared again after each resize.
    const auto placed = editor_test::withFramePlacements (editor, ChorusLayout::placements (editor));
    editor_test::expectEveryShownWidgetPlaced (editor, placed);
    // The bulb is held by pointer and can be absent in an editor, so this stops the test at once
    // if there is none.
    ASSERT_NE (editor.bulb, nullptr);
    // The sizes keep the 1200 by 620 proportion, at scales 0.5, 1, 0.75 and 0.4. Growing and then
    // shrinking also shows that bounds come from the design rectangle: if they were derived from
    // the previous bounds, rounding errors would add up.
    for (const auto& [width, height] : { std::pair { 600, 310 }, std::pair { 1200, 620 }, std::pair { 900, 465 },
                                        std::pair { 480, 248 } })
    {
        editor.setSize (width, height);
        const double scale = width / 1200.0;
        for (const auto& p : placed)
            EXPECT_EQ (p.component.getBounds(), p.at (scale)) << p.name << " at " << width;
    }
}

TEST_F (ChorusEditorLayout, AtTheDefaultScaleHalvesGoToTheEvenNeighbour)
{
    auto& editor = openEditor();
    // Literal rectangles, measured at the size the editor opens with, so a mistake in the rounding
    // helper cannot cancel itself out. A half goes to the even side: 45.5 becomes 46, and 46.5
    // becomes 46 too.
    EXPECT_EQ (editor.timeKnob.getBounds(), juce::Rectangle<int> (230, 50, 140, 157));
    EXPECT_EQ (editor.bulb->getBounds(), juce::Rectangle<int> (46, 161, 9, 9));
    EXPECT_EQ (editor.nextPresetButton.getBounds(), juce::Rectangle<int> (458, 4, 27, 30));
}

TEST_F (ChorusEditorLayout, KnobsMetersAndCaptionsScaleTheirInnerMeasures)
{
    auto& editor = openEditor();
    // Both scales are exact in binary, so the casts below give exactly 600 by 310 and 1200 by 620.
    for (const double scale : { 0.5, 1.0 })
    {
        editor.setSize ((int) (1200 * scale), (int) (620 * scale));
        const auto s = (float) scale;
        editor_test::expectTableMeasures (ChorusLayout::placements (editor), scale);
        // The sign of the inset chooses what shrinks: negative narrows the caption and leaves the
        // face at full width, as the widths below show. The feedback knob has the positive form.
        EXPECT_FLOAT_EQ (editor.timeKnob.knobInset, -60.0f * s);
        EXPECT_FLOAT_EQ (editor.timeKnob.fontHeight, 46.0f * s);
        EXPECT_FLOAT_EQ (editor.feedbackKnob.knobInset, 60.0f * s);
        EXPECT_FLOAT_EQ (editor.mixKnob.fontHeight, 34.0f * s);
        // The time knob's caption narrows by the inset; its face fills the width.
        EXPECT_EQ (editor.timeKnob.slider.getWidth(), editor.timeKnob.getWidth());
        // At scale 0.5 the knob is 140 wide, so the caption is 140 - 30 = 110.
        EXPECT_EQ (editor.timeKnob.valueLabel.getWidth(), juce::roundToInt (editor.timeKnob.getWidth() - 60.0f * s));

        EXPECT_FLOAT_EQ (editor.inputMeterLeft.arcSize, 476.0f * s);
        EXPECT_FLOAT_EQ (editor.inputMeterRight.arcSize, 432.0f * s);
        // Angles do not depend on size, so the same numbers hold at both scales.
        EXPECT_FLOAT_EQ (editor.outputMeterLeft.startAngle, 1.939f);
        EXPECT_FLOAT_EQ (editor.outputMeterRight.endAngle, 1.94f);
        EXPECT_FLOAT_EQ (editor.inputMeterLeft.centreY, 168.0f * s);

        for (auto* caption : { &editor.stereoLabel, &editor.modeLabel })
        {
            EXPECT_FLOAT_EQ (caption->getFont().getHeight(), 34.0f * s);
            // Kerning is a proportion of the font height, so it stays 0.3 while the height scales.
            EXPECT_FLOAT_EQ (caption->getFont().getExtraKerningFactor(), 0.3f);
        }
        EXPECT_FLOAT_EQ (editor.versionLabel.getFont().getHeight(), 22.0f * s);
    }
}

TEST_F (ChorusEditorLayout, WidgetsCarryTheirTextsAndTooltips)
{
    auto& editor = openEditor();
    EXPECT_EQ (editor.rateKnob.slider.getTooltip(), "Sets the modulation rate");
    EXPECT_EQ (editor.depthKnob.slider.getTooltip(), "Sets the modulation depth");
    EXPECT_EQ (editor.timeKnob.slider.getTooltip(), "Sets the delay time");
    EXPECT_EQ (editor.feedbackKnob.slider.getTooltip(), "Sets the feedback for a flanging effect");
    EXPECT_EQ (editor.mixKnob.slider.getTooltip(), "Allows you to mix between a dry and a wet signal");
    // The button texts are colour names; the captions STEREO and MODE are separate labels.
    EXPECT_EQ (editor.stereoToggle.button.getButtonText(), "white");
    EXPECT_EQ (editor.bypassToggle.button.getButtonText(), "red");
    EXPECT_EQ (editor.stereoLabel.getText(), "STEREO");
    EXPECT_EQ (editor.modeLabel.getText(), "MODE");
    EXPECT_EQ (editor.stereoLabel.getJustificationType(), juce::Justification::centred);
}

TEST_F (ChorusEditorLayout, KnobsAndSwitchesFollowTheirParameters)
{
    auto& editor = openEditor();
    auto* time = processor->parameters.getParameter ("Time");
    time->setValueNotifyingHost (time->convertTo0to1 (12.5f));
    processor->parameters.getParameter ("Stereo")->setValueNotifyingHost (0.0f);
    // Delivers any update still waiting in the message queue before the widgets are read.
    editor_test::pumpMessages();
    EXPECT_NEAR (editor.timeKnob.slider.getValue(), 12.5, 0.01);
    EXPECT_FALSE (editor.stereoToggle.button.getToggleState());

    // The opposite direction: synchronous notification calls the listeners before setValue
    // returns, so the parameter can be read without pumping messages.
    editor.mixKnob.slider.setValue (25.0, juce::sendNotificationSync);
    EXPECT_NEAR (processor->parameters.getRawParameterValue ("Mix")->load(), 25.0f, 0.01f);
}

TEST_F (ChorusEditorLayout, RendersTheWindowAtBothScales)
{
    editor_test::expectRendersAtBothScales (openEditor(), "ChorusEditor", { { 100, 214 }, { 600, 240 }, { 1100, 214 } });
}
