// The phaser editor: its layout at several scales, its widgets' bindings and tooltips, the lamp
// and meters fed by the timer, the version line and a render of the window.

#include "EditorTestSupport.h"

#include "plugins/phaser/PhaserEditor.h"
#include "plugins/phaser/PhaserLayout.h"
#include "plugins/phaser/PhaserProcessor.h"

#include <cmath>

namespace
{
using editor_test::nearestEven;

// Slot 5 is missing because the effect switch holds it. Tooltips are UTF-8 bytes, which
// expectKnobBinding decodes before comparing: \xe2\x80\x99 is the single character U+2019. A hex
// escape runs on for as long as hex digits follow, so text after one must not begin with 0-9 or
// a-f; here the "s" ends it.
const std::vector<editor_test::KnobRow> knobRows = {
    { "Rate", 0, "RATE", "Sets the speed of the LFO\xe2\x80\x99s." },
    { "Phase", 1, "PHASE", "Sets the degrees that the LFO\xe2\x80\x99s will be out of phase." },
    { "Center", 2, "CENTER", "Sets the center frequency of the notch in pitch (midi notes)" },
    { "Depth", 3, "DEPTH", "Determines how much the pitch will be modulated up or down in semitones" },
    { "Tone", 4, "TONE", "Changes the character of the phaser" },
    { "Bass", 6, "BASS", "Gives you more or less low" },
    { "Treble", 7, "TREBLE", "Gives you more or less high" },
};

} // namespace

using PhaserEditorTest = editor_test::PluginEditorTest<VornelPhaserAudioProcessor, VornelPhaserAudioProcessorEditor>;

//==============================================================================
class PhaserEditorLayout : public PhaserEditorTest {};

TEST_F (PhaserEditorLayout, EveryComponentSitsAtItsDesignRectangleTimesTheScale)
{
    auto& editor = openEditor();
    // Each Placement refers to the live component, so this one list serves every size below; it
    // must not outlive the editor.
    const auto placed = editor_test::withFramePlacements (editor, PhaserLayout::placements (editor));
    editor_test::expectEveryShownWidgetPlaced (editor, placed);
    // The lamp is held by pointer; stopping here keeps a missing one from being dereferenced
    // later.
    ASSERT_NE (editor.bulb, nullptr);
    EXPECT_EQ (editor.getWidth(), 600);
    EXPECT_EQ (editor.getHeight(), 310);
    // The first pair equals the opening size, so JUCE sees no change and the layout made at
    // opening is what gets checked. The later sizes go up and down, so a position that depended on
    // the previous size would show.
    for (const auto& [width, height] : { std::pair { 600, 310 }, std::pair { 1200, 620 }, std::pair { 720, 372 },
                                        std::pair { 900, 465 }, std::pair { 480, 248 } })
    {
        editor.setSize (width, height);
        const double scale = width / 1200.0;
        for (const auto& p : placed)
            EXPECT_EQ (p.component.getBounds(), p.at (scale)) << p.name << " at " << width;
    }
}

// The pixels are written out rather than computed with nearestEven, so an error shared by that
// helper and the layout would still be caught. At scale 0.5 each odd design number lands on a
// half: 17 gives 8.5 and goes to 8, 19 gives 9.5 and goes to 10.
TEST_F (PhaserEditorLayout, HalvesGoToTheEvenNeighbourAtTheDefaultScale)
{
    auto& editor = openEditor();
    EXPECT_EQ (editor.bulb->getBounds(), juce::Rectangle<int> (86, 249, 9, 9));
    EXPECT_EQ (editor.previousPresetButton.getBounds(), juce::Rectangle<int> (426, 4, 27, 30));
    EXPECT_EQ (editor.nextPresetButton.getBounds(), juce::Rectangle<int> (458, 4, 27, 30));
    EXPECT_EQ (editor.rateKnob.getBounds(), juce::Rectangle<int> (50, 152, 80, 94));
}

TEST_F (PhaserEditorLayout, AStoredScaleOfPointSixOpensAt720By372)
{
    // The scale must be stored before the editor is opened. It is a fraction of the 1200 x 620
    // design: 0.6 gives 720 by 372, and a caption height of 46 becomes 27.6.
    settings().setValue ("Scale", 0.6);
    auto& editor = openEditor();
    EXPECT_EQ (editor.getWidth(), 720);
    EXPECT_EQ (editor.getHeight(), 372);
    EXPECT_EQ (editor.depthKnob.getBounds(), juce::Rectangle<int> (276, 60, 168, 188));
    EXPECT_NEAR (editor.depthKnob.fontHeight, 27.6f, 1e-4f);
}

TEST_F (PhaserEditorLayout, KnobsAndMetersScaleTheirInnerMeasures)
{
    auto& editor = openEditor();
    for (const double scale : { 0.5, 1.0 })
    {
        // Both scales are exact in binary, so the casts lose nothing; a scale such as 0.6 could
        // fall just under a whole number and be cut one pixel short.
        editor.setSize ((int) (1200 * scale), (int) (620 * scale));
        const auto s = (float) scale;
        editor_test::expectTableMeasures (PhaserLayout::placements (editor), scale);
        // Depth's face fills its width; only its caption narrows.
        EXPECT_EQ (editor.depthKnob.slider.getWidth(), editor.depthKnob.getWidth());
        // The 60 is in design units, so the caption is 30 pixels narrower than the knob at half
        // scale and 60 at full.
        EXPECT_EQ (editor.depthKnob.valueLabel.getWidth(), juce::roundToInt ((float) editor.depthKnob.getWidth() - 60.0f * s));

        EXPECT_FLOAT_EQ (editor.inputMeterLeft.arcSize, 476.0f * s);
        EXPECT_FLOAT_EQ (editor.outputMeterLeft.arcSize, 432.0f * s);
        // Angles stay the same at both scales, while the arc sizes and centres around them are
        // multiplied by s.
        EXPECT_FLOAT_EQ (editor.inputMeterRight.startAngle, -1.939f);
        EXPECT_FLOAT_EQ (editor.outputMeterRight.endAngle, 1.94f);
        EXPECT_FLOAT_EQ (editor.inputMeterLeft.centreY, 168.0f * s);
        EXPECT_FLOAT_EQ (editor.versionLabel.getFont().getHeight(), 22.0f * s);
    }
}

//==============================================================================
class PhaserEditorBindings : public PhaserEditorTest {};

TEST_F (PhaserEditorBindings, KnobsCarryTheirParameterSlotCaptionAndTooltip)
{
    auto& editor = openEditor();
    editor_test::expectKnobBindings (*processor, editor, knobRows);
    // A typographic apostrophe, not an ASCII one.
    EXPECT_TRUE (editor.rateKnob.slider.getTooltip().containsChar ((juce::juce_wchar) 0x2019));
    // The table comparison alone would pass if the table and the editor both held the ASCII
    // character.
    EXPECT_FALSE (editor.rateKnob.slider.getTooltip().containsChar ('\''));
}

TEST_F (PhaserEditorBindings, TheEffectSwitchIsARedLampOnBypass)
{
    auto& editor = openEditor();
    auto& toggle = editor.bypassToggle;
    EXPECT_EQ (toggle.getComponentID(), "Bypass");
    EXPECT_EQ (toggle.getName(), "Effect");
    EXPECT_EQ (toggle.button.getButtonText(), "red");
    EXPECT_TRUE (toggle.button.getClickingTogglesState());
    EXPECT_EQ (toggle.midiLearn.getSlot(), &processor->midiLearnControllers[5]);
    EXPECT_TRUE (toggle.button.getToggleState());

    // triggerClick only posts the click, so the messages must be pumped before its effect can be
    // read.
    toggle.button.triggerClick();
    editor_test::pumpMessages();
    EXPECT_EQ (processor->parameters.getRawParameterValue ("Bypass")->load(), 0.0f);
    // The parameter runs opposite to its name: 1 means the effect is on and the lamp lit, 0 sets
    // the engine's bypassed flag.
    EXPECT_TRUE (processor->engine.bypassed.load());

    // And it follows automation.
    processor->parameters.getParameter ("Bypass")->setValueNotifyingHost (1.0f);
    editor_test::pumpMessages();
    EXPECT_TRUE (toggle.button.getToggleState());
}

TEST_F (PhaserEditorBindings, KnobsFollowTheirParametersBothWays)
{
    auto& editor = openEditor();
    auto* center = processor->parameters.getParameter ("Center");
    // The host-side setter takes a normalised 0 to 1 value, so 100 is converted through the
    // parameter's own range first.
    center->setValueNotifyingHost (center->convertTo0to1 (100.0f));
    editor_test::pumpMessages();
    EXPECT_NEAR (editor.centerKnob.slider.getValue(), 100.0, 1e-3);

    // Synchronous notification runs the listeners before setValue returns, so both values can be
    // read without pumping. No block is processed either: the engine has the new value straight
    // away.
    editor.trebleKnob.slider.setValue (-7.5, juce::sendNotificationSync);
    EXPECT_NEAR (processor->parameters.getRawParameterValue ("Treble")->load(), -7.5f, 1e-3f);
    EXPECT_NEAR (processor->engine.trebleDb.load(), -7.5f, 1e-3f);
}

//==============================================================================
class PhaserEditorTimer : public PhaserEditorTest {};

TEST_F (PhaserEditorTimer, TheLampFollowsTheLfoWithinItsRange)
{
    auto& editor = openEditor();
    // Brightness is the LED value times 255, cut to a whole number and held at 23 or more: 0.5
    // gives 127.5 and so 127, while 0.05 gives 12.75 and is raised to 23.
    for (auto [led, brightness] : { std::pair { 0.0f, 23 }, { 0.5f, 127 }, { 1.0f, 255 }, { 0.05f, 23 } })
    {
        processor->engine.ledValue = led;
        // Calling the callback directly avoids waiting for the real timer.
        editor.timerCallback();
        EXPECT_EQ ((int) editor.bulb->brightness, brightness) << led;
    }
}

TEST_F (PhaserEditorTimer, MetersTakeAndClearThePeaks)
{
    auto& e = processor->engine;
    // The argument order matters: the helper gives each peak a different value, so a swapped
    // channel or side fails.
    editor_test::expectMetersTakeAndClearPeaks (openEditor(), e.peakInLeft, e.peakInRight, e.peakOutLeft, e.peakOutRight);
}

//==============================================================================
class PhaserEditorVersion : public PhaserEditorTest {};

TEST_F (PhaserEditorVersion, AClickOnTheLineTogglesTheBuildTagAndTheProcessorCreatesThisEditor)
{
    auto& editor = openEditor();
    EXPECT_EQ (editor.versionLabel.getText(), "Vornel Phaser 1.1.1 ");
    editor.versionButton.triggerClick();
    editor_test::pumpMessages();
    EXPECT_EQ (editor.versionLabel.getText(), "Vornel Phaser 1.1.1 (r947) hash e6619a6e");
    editor.versionButton.triggerClick();
    editor_test::pumpMessages();
    EXPECT_EQ (editor.versionLabel.getText(), "Vornel Phaser 1.1.1 ");

    // The local reference hides the fixture's member, hence "this->". The reference dangles from
    // here on and must not be used again.
    this->editor.reset();
    std::unique_ptr<juce::AudioProcessorEditor> created (processor->createEditor());
    EXPECT_NE (dynamic_cast<VornelPhaserAudioProcessorEditor*> (created.get()), nullptr);
    created.reset();
    editor_test::pumpMessages();
}

//==============================================================================
class PhaserEditorRender : public PhaserEditorTest {};

TEST_F (PhaserEditorRender, TheRingBandTheLampAndThePanelAtBothScales)
{
    auto& editor = openEditor();
    for (const int width : { 600, 1200 })
    {
        // Multiplying comes first because 620 / 1200 in integers is 0; width 600 gives 310.
        editor.setSize (width, width * 620 / 1200);
        processor->engine.ledValue = 1.0f;
        // The lamp takes its brightness in the timer callback, so this must come before the
        // snapshot.
        editor.timerCallback();
        const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
        ASSERT_EQ (image.getWidth(), width);
        const double s = width / 1200.0;
        const auto at = [&] (double x, double y) { return image.getPixelAt (nearestEven (x * s), nearestEven (y * s)); };

        // The band the editor fills, below the cut at width / 21; the lit lamp; the light panel.
        const auto band = at (700, 64);
        // The cut lies at about 57 in design units (1200 / 21), so y = 64 is just inside the band;
        // at width 600 the sample is pixel (350, 32).
        EXPECT_LT (band.getBrightness(), 0.15f);
        EXPECT_GT (at (180, 507).getBrightness(), 0.9f);
        EXPECT_GT (at (60, 520).getBrightness(), 0.6f);
        // The colour checks above do not stop the test, so the picture is saved even when one
        // fails.
        editor_test::saveRender (image, "PhaserEditor-" + juce::String (width));
    }
}
