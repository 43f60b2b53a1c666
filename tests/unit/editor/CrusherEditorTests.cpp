// The crusher editor: its layout at several scales, its widgets' bindings, the meters fed by the
// timer from the engine (mono feeding both sides), the version line and a render of the window.

#include "EditorTestSupport.h"

#include "plugins/crusher/CrusherEditor.h"
#include "plugins/crusher/CrusherLayout.h"
#include "plugins/crusher/CrusherProcessor.h"

#include <cmath>

namespace
{
using editor_test::nearestEven;

// Each row gives a parameter id, its slot, the caption and the tooltip. The knobs use slots 0 to
// 6; the bypass switch has slot 7 and is checked on its own below. A changed id, slot or text has
// to be changed here as well.
const std::vector<editor_test::KnobRow> knobRows = {
    { "Bias", 0, "BIAS", "Adds a DC component to the threshold" },
    { "Bits", 1, "BITS", "Sets the number of bits the input signal is degraded to" },
    { "Dither", 2, "DITHER", "Adds noise to reduce harmonic distortions" },
    { "InputFilter", 3, "FILTER IN", "Shifts the cut off point of the input filter" },
    { "OutputFilter", 4, "FILTER OUT", "Shifts the cut off point of the output filter" },
    { "Rate", 5, "SAMPLE RATE", "Sets the frequency with which the signal is resampled" },
    { "Mix", 6, "MIX", "Allows you to mix between a dry and a wet signal" },
};
} // namespace

//==============================================================================
using CrusherEditorTest = editor_test::PluginEditorTest<VornelCrusherAudioProcessor, VornelCrusherAudioProcessorEditor>;

//==============================================================================
class CrusherEditorLayout : public CrusherEditorTest {};

TEST_F (CrusherEditorLayout, EveryComponentSitsAtItsDesignRectangleTimesTheScale)
{
    auto& editor = openEditor();
    // The placements refer to the live widgets, so one list serves all the sizes below: resizing
    // moves the widgets, and the expected rectangle is worked out afresh for each scale.
    const auto placed = editor_test::withFramePlacements (editor, CrusherLayout::placements (editor));
    editor_test::expectEveryShownWidgetPlaced (editor, placed);
    EXPECT_EQ (editor.getWidth(), 600);
    EXPECT_EQ (editor.getHeight(), 310);
    for (const auto& [width, height] : { std::pair { 600, 310 }, std::pair { 1200, 620 }, std::pair { 960, 496 },
                                        std::pair { 720, 372 }, std::pair { 480, 248 } })
    {
        editor.setSize (width, height);
        // The design is 1200 by 620, so the width alone gives the scale: 960 / 1200 is 0.8, and
        // 620 * 0.8 is the height 496. The sizes go up and then down, which exposes a layout that
        // builds on the previous bounds.
        const double scale = width / 1200.0;
        for (const auto& p : placed)
            EXPECT_EQ (p.component.getBounds(), p.at (scale)) << p.name << " at " << width;
    }
}

TEST_F (CrusherEditorLayout, KnobsScaleTheirInnerMeasures)
{
    auto& editor = openEditor();
    for (const double scale : { 0.5, 0.8, 1.0 })
    {
        editor.setSize ((int) (1200 * scale), (int) (620 * scale));
        editor_test::expectTableMeasures (CrusherLayout::placements (editor), scale);
    }

    // At half size the Filter Out knob is 100 x 101 at (500, 57): a face of side 70 at (15, 15)
    // inside a caption 17 pixels high at y 84.
    editor.setSize (600, 310);
    auto& knob = editor.outputFilterKnob;
    EXPECT_EQ (knob.getBounds(), juce::Rectangle<int> (500, 57, 100, 101));
    // Margins of 15 on both sides and the face of 70 fill the width of 100. The caption ends at 84
    // + 17 = 101, the knob's height, while the face ends at 85, so the two share one row of
    // pixels.
    EXPECT_EQ (knob.slider.getBounds(), juce::Rectangle<int> (15, 15, 70, 70));
    EXPECT_EQ (knob.valueLabel.getBounds(), juce::Rectangle<int> (0, 84, 100, 17));
    // The filter knobs' wider captions have tighter lettering.
    EXPECT_FLOAT_EQ (knob.kerning, 0.06f);
    EXPECT_FLOAT_EQ (editor.inputFilterKnob.kerning, 0.06f);
    EXPECT_FLOAT_EQ (editor.mixKnob.kerning, 0.2f);
    EXPECT_EQ (editor.previousPresetButton.getX(), 426);
    EXPECT_EQ (editor.nextPresetButton.getX(), 458);
}

TEST_F (CrusherEditorLayout, NoBulbAndNoWidgetForULaw)
{
    auto& editor = openEditor();
    EXPECT_EQ (editor.bulb, nullptr);
    // A bound knob or switch carries its parameter's id as component id, so a widget for this
    // parameter would turn up among the direct children.
    for (auto* child : editor.getChildren())
        EXPECT_NE (child->getComponentID(), "ULaw");
}

//==============================================================================
class CrusherEditorBindings : public CrusherEditorTest {};

TEST_F (CrusherEditorBindings, KnobsCarryTheirParameterSlotCaptionAndTooltip)
{
    auto& editor = openEditor();
    editor_test::expectKnobBindings (*processor, editor, knobRows);
}

TEST_F (CrusherEditorBindings, TheEffectSwitchIsARedLampOnBypass)
{
    auto& editor = openEditor();
    editor_test::expectRedBypassLamp (*processor, editor.bypassToggle, 7);
    // The engine's flag is the reverse of the parameter: "Bypass" at 0 switches the effect off,
    // and at 1 it lights the switch.
    EXPECT_TRUE (processor->engine.bypassed.load());

    setParameter ("Bypass", 1.0f);
    editor_test::pumpMessages();
    EXPECT_TRUE (editor.bypassToggle.button.getToggleState());
}

TEST_F (CrusherEditorBindings, KnobsFollowTheirParametersBothWays)
{
    auto& editor = openEditor();
    setParameter ("Rate", 2000.0f);
    editor_test::pumpMessages();
    EXPECT_NEAR (editor.rateKnob.slider.getValue(), 2000.0, 0.5);

    // A synchronous notification runs the slider's listeners before setValue returns, so the
    // engine can be read without pumping messages. The knob counts in percent and the engine in
    // fractions: 25 becomes 0.25.
    editor.mixKnob.slider.setValue (25.0, juce::sendNotificationSync);
    EXPECT_NEAR (processor->engine.mix.load(), 0.25f, 1e-6f);
}

//==============================================================================
class CrusherEditorTimer : public CrusherEditorTest {};

TEST_F (CrusherEditorTimer, MetersTakeAndClearThePeaksAndMonoFeedsBothSides)
{
    processor->enableAllBuses();
    processor->prepareToPlay (44100.0, 2048);
    auto& editor = openEditor();
    processSine (0.5f, 2048, 1);
    editor.timerCallback();
    // The samples need not land exactly on the crest of 0.5, hence the tolerance. The output only
    // has to be clearly above silence, since the effect changes the level.
    EXPECT_NEAR (editor.inputMeterLeft.getLevel(), 0.5f, 1e-3f);
    EXPECT_EQ (editor.inputMeterLeft.getLevel(), editor.inputMeterRight.getLevel());
    EXPECT_GT (editor.outputMeterLeft.getLevel(), 0.1f);
    EXPECT_EQ (editor.outputMeterLeft.getLevel(), editor.outputMeterRight.getLevel());
    for (auto* peak : { &processor->engine.inputPeakLeft, &processor->engine.inputPeakRight,
                        &processor->engine.outputPeakLeft, &processor->engine.outputPeakRight })
        EXPECT_EQ (peak->load(), 0.0f);

    // Effect off: no peaks raised, so the meters fall by a fifth of their level per tick.
    setParameter ("Bypass", 0.0f);
    // This sine is louder than the first, so a peak that slipped through would push the meter up
    // towards 0.9 instead of letting it fall from about 0.5 to about 0.4.
    processSine (0.9f, 2048);
    const float before = editor.inputMeterLeft.getLevel();
    editor.timerCallback();
    EXPECT_NEAR (editor.inputMeterLeft.getLevel(), before * 0.8f, 1e-4f);
}

TEST_F (CrusherEditorTimer, VersionLineTogglesTheBuildTag)
{
    auto& editor = openEditor();
    EXPECT_EQ (editor.versionLabel.getText(), "Vornel Crusher 1.1.2 ");
    // triggerClick only posts the click, so the text changes once the messages are pumped. The
    // space at the end of the short text separates it from the tag that follows.
    editor.versionButton.triggerClick();
    editor_test::pumpMessages();
    EXPECT_EQ (editor.versionLabel.getText(), "Vornel Crusher 1.1.2 (r947) hash e6619a6e");
    editor.versionButton.triggerClick();
    editor_test::pumpMessages();
    EXPECT_EQ (editor.versionLabel.getText(), "Vornel Crusher 1.1.2 ");

    editor_test::expectCreatesItsEditor<VornelCrusherAudioProcessorEditor> (*processor);
}

//==============================================================================
class CrusherEditorRender : public CrusherEditorTest {};

TEST_F (CrusherEditorRender, RingBandOverTheArtworkAtBothScales)
{
    auto& editor = openEditor();

    for (const int width : { 600, 1200 })
    {
        const auto image = editor_test::renderAtWidth (editor, width);
        editor_test::expectMeterRingBand (image);
        const double s = width / 1200.0;
        // Points are given in design units and converted to pixels of this render: at width 600,
        // (330, 60) is read at (165, 30).
        const auto at = [&] (double x, double y) { return image.getPixelAt (nearestEven (x * s), nearestEven (y * s)); };
        // The light panel between the knobs and the orange staircase under the ring.
        EXPECT_GT (at (330, 60).getBrightness(), 0.6f);
        const auto stair = at (600, 522);
        EXPECT_GT ((int) stair.getRed(), (int) stair.getBlue() + 80) << stair.toDisplayString (false);

        editor_test::saveRender (image, "CrusherEditor-" + juce::String (width));
    }
}
