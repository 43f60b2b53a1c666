// The compressor editor: its layout at several scales, its widgets' bindings, the gain-reduction
// strip fed by the timer from the engine, the meter ring and a render of the window.

#include "EditorTestSupport.h"

#include "plugins/compressor/CompressorEditor.h"
#include "plugins/compressor/CompressorLayout.h"
#include "plugins/compressor/CompressorProcessor.h"

#include <cfenv>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{
using editor_test::colourDistance;
using editor_test::nearestEven;

// Parameter id, MIDI learn slot, caption and tooltip. Slot 5 is left out because it belongs to the
// bypass switch, which is not a knob and is checked separately; with it the slots run from 0 to 7.
const std::vector<editor_test::KnobRow> knobRows = {
    { "Attack", 0, "ATTACK", "Sets the attack time" },
    { "Release", 1, "RELEASE", "Sets the release time" },
    { "Threshold", 2, "THRESHOLD", "Sets the threshold level. Compression will take place above this level" },
    { "Ratio", 3, "RATIO",
      "Sets the compression ratio. Lower values give softer compression. Higher values tend towards limiting" },
    { "Out", 4, "OUT", "Sets the global output level" },
    { "Choke", 6, "CHOKE", "Sets the choke level" },
    { "Mix", 7, "MIX", "Allows you to mix between a dry and a wet signal" },
};
} // namespace

//==============================================================================
// The compressor processor and its editor over fresh folders and settings.
class CompressorEditorTest
    : public editor_test::PluginEditorTest<VornelCompressorAudioProcessor, VornelCompressorAudioProcessorEditor>
{
protected:
    // Needed before audio is processed; tests that only look at layout or set engine values by
    // hand do without it. The buses are enabled first so that preparation sees the final channel
    // layout.
    void prepare()
    {
        processor->enableAllBuses();
        processor->prepareToPlay (44100.0, 4096);
    }
};

//==============================================================================
class CompressorEditorLayout : public CompressorEditorTest {};

TEST_F (CompressorEditorLayout, EveryComponentSitsAtItsDesignRectangleTimesTheScale)
{
    auto& editor = openEditor();
    // The placements refer to components of this open editor and are reused for the sizes below.
    const auto placed = editor_test::withFramePlacements (editor, CompressorLayout::placements (editor));
    editor_test::expectEveryShownWidgetPlaced (editor, placed);
    EXPECT_EQ (editor.getWidth(), 600);
    EXPECT_EQ (editor.getHeight(), 310);
    // 960 wide is scale 0.8, where coordinates fall on fifths instead of halves, so rounding and
    // truncation part ways there.
    for (const auto& [width, height] : { std::pair { 600, 310 }, std::pair { 1200, 620 }, std::pair { 960, 496 },
                                        std::pair { 900, 465 }, std::pair { 480, 248 } })
    {
        editor.setSize (width, height);
        const double scale = width / 1200.0;
        for (const auto& p : placed)
            EXPECT_EQ (p.component.getBounds(), p.at (scale))
                << p.name << " at " << width;
    }
}

TEST_F (CompressorEditorLayout, HalvesGoToTheEvenNeighbourAndTheStripTruncates)
{
    auto& editor = openEditor();
    EXPECT_EQ (editor.ratioKnob.getBounds(), juce::Rectangle<int> (230, 50, 140, 157));
    EXPECT_EQ (editor.previousPresetButton.getBounds(), juce::Rectangle<int> (426, 4, 27, 30));
    EXPECT_EQ (editor.nextPresetButton.getBounds(), juce::Rectangle<int> (458, 4, 27, 30));
    // Together with the rectangle below, this fixes the strip's design rectangle at (456, 436,
    // 288, 18). Half of that is whole, so truncating and rounding agree here; at 0.8 the position
    // is (364.8, 348.8) and only truncation gives 364 and 348.
    EXPECT_EQ (editor.catEye.getBounds(), juce::Rectangle<int> (228, 218, 144, 9));

    // Rounding would give (365, 349, 230, 14).
    editor.setSize (960, 496);
    EXPECT_EQ (editor.catEye.getBounds(), juce::Rectangle<int> (364, 348, 230, 14));
}

TEST_F (CompressorEditorLayout, KnobsAndMetersScaleTheirInnerMeasures)
{
    auto& editor = openEditor();
    for (const double scale : { 0.5, 1.0 })
    {
        editor.setSize ((int) (1200 * scale), (int) (620 * scale));
        const auto s = (float) scale;
        editor_test::expectTableMeasures (CompressorLayout::placements (editor), scale);
        // Release and Threshold shrink their faces and centre them; Ratio narrows its caption.
        const int releaseSide = juce::roundToInt ((float) editor.releaseKnob.getWidth() - 20.0f * s);
        EXPECT_EQ (editor.releaseKnob.slider.getWidth(), releaseSide);
        // The side is rounded first and the leftover halved as an integer, so an odd leftover puts
        // its extra pixel on the right.
        EXPECT_EQ (editor.releaseKnob.slider.getX(), (editor.releaseKnob.getWidth() - releaseSide) / 2);
        EXPECT_EQ (editor.thresholdKnob.slider.getWidth(),
                   juce::roundToInt ((float) editor.thresholdKnob.getWidth() - 60.0f * s));
        EXPECT_EQ (editor.ratioKnob.slider.getWidth(), editor.ratioKnob.getWidth());
        // The face keeps the full width while the caption loses the inset: 140 - 30 = 110 at scale
        // 0.5.
        EXPECT_EQ (editor.ratioKnob.valueLabel.getWidth(), juce::roundToInt ((float) editor.ratioKnob.getWidth() - 60.0f * s));

        // The sizes mirror across the window: input left and output right share 476, input right
        // and output left share 432. Lengths scale, angles do not.
        EXPECT_FLOAT_EQ (editor.inputMeterLeft.arcSize, 476.0f * s);
        EXPECT_FLOAT_EQ (editor.inputMeterRight.arcSize, 432.0f * s);
        EXPECT_FLOAT_EQ (editor.outputMeterLeft.arcSize, 432.0f * s);
        EXPECT_FLOAT_EQ (editor.outputMeterRight.arcSize, 476.0f * s);
        EXPECT_FLOAT_EQ (editor.inputMeterLeft.startAngle, -1.975f);
        EXPECT_FLOAT_EQ (editor.outputMeterLeft.endAngle, 1.924f);
        EXPECT_FLOAT_EQ (editor.outputMeterRight.centreY, 168.0f * s);
        EXPECT_FLOAT_EQ (editor.versionLabel.getFont().getHeight(), 22.0f * s);
    }
}

TEST_F (CompressorEditorLayout, HasTheStripInPlaceOfABulbUnderTheRing)
{
    auto& editor = openEditor();
    // This editor has no bulb, so code that handles the shared frame must accept a null pointer.
    EXPECT_EQ (editor.bulb, nullptr);
    EXPECT_TRUE (editor.catEye.isVisible());
    EXPECT_EQ (editor.catEye.value, 0.0f);
    // Made visible after the meters and before the preset bar.
    EXPECT_GT (editor.getIndexOfChildComponent (&editor.catEye), editor.getIndexOfChildComponent (&editor.outputMeterRight));
    // A higher child index is painted later, so the strip lies over the meters and under the
    // preset box. A component that is not a child has index -1, which the comparison above would
    // reject.
    EXPECT_LT (editor.getIndexOfChildComponent (&editor.catEye), editor.getIndexOfChildComponent (&editor.presetBox));
}

//==============================================================================
class CompressorEditorBindings : public CompressorEditorTest {};

TEST_F (CompressorEditorBindings, KnobsCarryTheirParameterSlotCaptionAndTooltip)
{
    auto& editor = openEditor();
    editor_test::expectKnobBindings (*processor, editor, knobRows);
}

TEST_F (CompressorEditorBindings, TheEffectSwitchIsARedLampOnBypassWithoutTooltip)
{
    auto& editor = openEditor();
    auto& toggle = editor.bypassToggle;
    EXPECT_EQ (toggle.getComponentID(), "Bypass");
    EXPECT_EQ (toggle.getName(), "Effect");
    EXPECT_EQ (toggle.button.getButtonText(), "red");
    EXPECT_TRUE (toggle.button.getClickingTogglesState());
    EXPECT_TRUE (toggle.button.getTooltip().isEmpty());
    // Compares addresses: the switch must be bound to this processor's own slot, not to one with
    // an equal value.
    EXPECT_EQ (toggle.midiLearn.getSlot(), &processor->midiLearnControllers[5]);
    EXPECT_TRUE (toggle.isVisible());
    // The parameter runs opposite to its name: lit means 1 and the effect is on, while 0 sets
    // effectOff in the engine.
    EXPECT_TRUE (toggle.button.getToggleState());

    // triggerClick only posts a message, so nothing changes until the queue is pumped.
    toggle.button.triggerClick();
    editor_test::pumpMessages();
    EXPECT_EQ (processor->parameters.getRawParameterValue ("Bypass")->load(), 0.0f);
    EXPECT_TRUE (processor->engine.effectOff.load());
}

TEST_F (CompressorEditorBindings, KnobsFollowTheirParametersBothWays)
{
    auto& editor = openEditor();
    // First parameter to widget, then widget to parameter and on to the engine.
    setParameter ("Threshold", -12.5f);
    setParameter ("Ratio", 0.75f);
    editor_test::pumpMessages();
    EXPECT_NEAR (editor.thresholdKnob.slider.getValue(), -12.5, 1e-3);
    EXPECT_NEAR (editor.ratioKnob.slider.getValue(), 0.75, 1e-3);

    editor.chokeKnob.slider.setValue (20.0, juce::sendNotificationSync);
    EXPECT_NEAR (processor->parameters.getRawParameterValue ("Choke")->load(), 20.0f, 1e-3f);
    // The knob value is mapped to decibels on a falling line: 20 * -0.18 + 12 = 8.4, so a higher
    // setting gives a lower level.
    EXPECT_NEAR (processor->engine.chokeDb.load(), 20.0f * -0.18f + 12.0f, 1e-4f);
}

TEST_F (CompressorEditorBindings, AKnobsMenuLearnsItsOwnSlot)
{
    auto& editor = openEditor();
    // Passes the menu's result in directly, so no popup has to be opened. Starting to learn on a
    // second control does not cancel the first: slots 7 and 5 both stay in the learning state, and
    // the other six must be untouched.
    editor.mixKnob.midiLearn.handleMenuResult (MidiLearnBinding::startLearningId);
    editor.bypassToggle.midiLearn.handleMenuResult (MidiLearnBinding::startLearningId);
    for (int slot = 0; slot < 8; ++slot)
        EXPECT_EQ (processor->midiLearnControllers[(size_t) slot].load(),
                   slot == 7 || slot == 5 ? MidiLearnBinding::learning : MidiLearnBinding::none) << slot;
}

//==============================================================================
class CompressorEditorTimer : public CompressorEditorTest {};

TEST_F (CompressorEditorTimer, StripTakesTheCubeRootOfTheReadingAndLeavesItInPlace)
{
    // The values follow the cube root of the reduction divided by 60: -20 dB gives cbrt (20 / 60)
    // = 0.6934. The root opens the strip quickly for small reductions, with 1 dB already at
    // 0.2555. At -80 dB the result is 1.1007, so the value is not limited to 1.
    const struct { float db, value; } cases[] = {
        { 0.0f, 0.0f }, { -1.0f, 0.2555f }, { -7.4985f, 0.5f }, { -20.0f, 0.6934f }, { -80.0f, 1.1007f },
    };
    auto& editor = openEditor();
    for (const auto& c : cases)
    {
        processor->engine.gainReductionDb = c.db;
        // Called directly, so the result of exactly one tick is checked without waiting for the
        // timer. The strip reaches its value in that tick, with no smoothing from the row before.
        editor.timerCallback();
        EXPECT_NEAR (editor.catEye.value, c.value, 1e-4f) << c.db;
        // Because the reading stays, several ticks between two audio blocks keep showing the same
        // reduction instead of dropping to 0.
        EXPECT_EQ (processor->engine.gainReductionDb.load(), c.db) << "the reading is not cleared";
    }
}

TEST_F (CompressorEditorTimer, MetersTakeAndClearThePeaks)
{
    auto& e = processor->engine;
    // Unlike the reduction, a peak is cleared as it is taken, so a tick shows only what arrived
    // since the one before.
    editor_test::expectMetersTakeAndClearPeaks (openEditor(), e.inputPeakLeft, e.inputPeakRight, e.outputPeakLeft,
                                                e.outputPeakRight);
}

TEST_F (CompressorEditorTimer, TheRunningTimerShowsTheEnginesReductionAndClosesWhenTheEffectIsOff)
{
    // Threshold and ratio are set before any audio runs, so the blocks below are compressed with
    // them from the start.
    prepare();
    setParameter ("Threshold", -40.0f);
    setParameter ("Ratio", 1.0f);
    auto& editor = openEditor();
    EXPECT_TRUE (editor.isTimerRunning());
    // 40 ms is 25 ticks per second.
    EXPECT_EQ (editor.getTimerInterval(), 40);

    // A loud sine far over the threshold.
    for (int i = 0; i < 4; ++i)
        processSine (0.9f);
    // Fatal because the waits below rely on a real reduction; without one the strip would have
    // nothing to show.
    ASSERT_LT (processor->engine.gainReductionDb.load(), -6.0f);

    // Timer callbacks arrive through the message queue, so waiting must pump it; a plain sleep
    // would never see a tick. The 5 ms pause is well below the 40 ms interval, and the 5 s
    // deadline keeps a stopped timer from hanging the test. The condition is evaluated once more
    // on return, so one met just at the deadline still counts.
    const auto waitForTick = [&] (auto done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);
        while (! done() && std::chrono::steady_clock::now() < deadline)
        {
            editor_test::pumpMessages();
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        return done();
    };

    ASSERT_TRUE (waitForTick ([&] { return editor.catEye.value > 0.0f; })) << "no tick reached the strip";
    // No block is processed while waiting, so the engine still holds the reading that the tick
    // used.
    EXPECT_NEAR (editor.catEye.value,
                 CatEyeSquare::valueForGainReduction (processor->engine.gainReductionDb.load()), 1e-6f);
    // 6 dB gives cbrt (6 / 60) = 0.4642, and the reading was asserted to be beyond -6 dB.
    EXPECT_GT (editor.catEye.value, 0.4642f);  // more than 6 dB

    // Effect off: the engine publishes no reduction and raises no peaks; the next tick closes the
    // strip and the meters fall back.
    const float inputLevel = editor.inputMeterLeft.getLevel();
    const float outputLevel = editor.outputMeterRight.getLevel();
    // Makes sure the meter has room to fall, otherwise the comparison at the end would mean
    // nothing.
    ASSERT_GT (inputLevel, 0.1f);
    setParameter ("Bypass", 0.0f);
    // The engine needs a block to publish its new state. The block is as loud as the earlier ones,
    // so peaks that stay at zero show that the engine raised none.
    processSine (0.9f);
    EXPECT_EQ (processor->engine.gainReductionDb.load(), 0.0f);
    for (auto* peak : { &processor->engine.inputPeakLeft, &processor->engine.outputPeakRight })
        EXPECT_EQ (peak->load(), 0.0f);
    ASSERT_TRUE (waitForTick ([&] { return editor.catEye.value == 0.0f; }));
    // Only a fall is required, not a given level, because the number of ticks that have passed
    // depends on timing.
    EXPECT_LT (editor.inputMeterLeft.getLevel(), inputLevel);
    EXPECT_LT (editor.outputMeterRight.getLevel(), outputLevel);
}

//==============================================================================
class CompressorEditorVersion : public CompressorEditorTest {};

TEST_F (CompressorEditorVersion, AClickOnTheLineTogglesTheBuildTagAndANewEditorStartsWithout)
{
    auto& editor = openEditor();
    EXPECT_EQ (editor.versionLabel.getText(), "Vornel Compressor 1.1.1 ");
    // The click is posted, so the text changes only after the pump.
    editor.versionButton.triggerClick();
    editor_test::pumpMessages();
    EXPECT_EQ (editor.versionLabel.getText(), "Vornel Compressor 1.1.1 (r947) hash e6619a6e");

    // The local reference hides the member of the same name, hence this->. It dangles after the
    // reset, so the next line uses the editor that openEditor returns.
    this->editor.reset();
    EXPECT_EQ (openEditor().versionLabel.getText(), "Vornel Compressor 1.1.1 ");
}

TEST_F (CompressorEditorVersion, TheProcessorCreatesThisEditor)
{
    EXPECT_TRUE (processor->hasEditor());
    // createEditor hands ownership to the caller. The cast gives null both for another editor type
    // and for a null result, so one check covers both.
    std::unique_ptr<juce::AudioProcessorEditor> created (processor->createEditor());
    EXPECT_NE (dynamic_cast<VornelCompressorAudioProcessorEditor*> (created.get()), nullptr);
    // The editor must go before its processor, which the fixture destroys later; pumping then
    // clears messages it left behind.
    created.reset();
    editor_test::pumpMessages();
}

//==============================================================================
class CompressorEditorRender : public CompressorEditorTest {};

TEST_F (CompressorEditorRender, RingBandAndStripAtBothScales)
{
    auto& editor = openEditor();
    const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                            .getParentDirectory().getParentDirectory().getChildFile ("editor-renders");
    folder.createDirectory();

    const juce::Colour band (0xff1b0e15);
    for (const int width : { 600, 1200 })
    {
        // The multiplication comes first on purpose: 600 * 620 / 1200 is 310, whereas 620 / 1200
        // alone would be 0 in integers.
        editor.setSize (width, width * 620 / 1200);
        const double s = width / 1200.0;
        // Takes design coordinates and rounds them with halves to even, so the same points can be
        // sampled at both widths.
        const auto at = [s] (juce::Image& image, double x, double y)
        { return image.getPixelAt (nearestEven (x * s), nearestEven (y * s)); };

        // No reduction: the strip is dark all over.
        processor->engine.gainReductionDb = 0.0f;
        editor.timerCallback();
        // A snapshot scale of 1 makes image pixels equal component pixels, which the sampling
        // relies on.
        auto closed = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
        ASSERT_EQ (closed.getWidth(), width);

        // The ring band lies under the meters' arcs; its top is cut off at width / 21.
        EXPECT_LT (colourDistance (at (closed, 700, 64), band), 12) << "band below the cut at " << width;
        // At 1200 the cut is at 57, between the sampled rows 50 and 64; at 600 it is at 28,
        // between 25 and 32.
        EXPECT_GT (colourDistance (at (closed, 700, 50), band), 12) << "band above the cut at " << width;
        // The points lie inside the strip, which spans 456 to 744 across and 436 to 454 down: one
        // near each end and one in the centre.
        for (const double x : { 470.0, 600.0, 730.0 })
            EXPECT_LT (colourDistance (at (closed, x, 445), juce::Colour (0xff131415)), 12) << x;

        // About 20 dB: each bar covers 69 % of the strip, so they overlap in the middle.
        processor->engine.gainReductionDb = -20.0f;
        editor.timerCallback();
        auto open = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
        // Each bar is 0.6934 * 288, about 200 design units long. The left one reaches from 456 to
        // about 656 and the right one from about 544 to 744, so 470 is under one bar and 600 under
        // both.
        const auto edge = at (open, 470, 445);
        const auto middle = at (open, 600, 445);
        EXPECT_GT (edge.getGreen(), 120) << "cyan at the left edge";
        EXPECT_GT (edge.getBlue(), 120);
        EXPECT_LT (edge.getRed(), 40);
        EXPECT_GT (middle.getGreen(), edge.getGreen()) << "doubled cyan where the bars overlap";

        auto file = folder.getChildFile ("CompressorEditor-" + juce::String (width) + ".png");
        // A FileOutputStream appends to an existing file, so an image from an earlier run would
        // stay in front of the new one.
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (open, out));
    }
}
