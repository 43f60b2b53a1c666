// The delay editor: its layout at its scales, its widgets' bindings, the time knob following the
// sync state, the conversion when sync flips, the delay-type box, the bulb and a render.

#include "EditorTestSupport.h"
#include "plugins/delay/DelayEditor.h"
#include "plugins/delay/DelayLayout.h"
#include "plugins/delay/DelayProcessor.h"

#include <cfenv>
#include <cmath>
#include <limits>
#include <thread>

namespace
{
using editor_test::nearestEven;
using editor_test::scaledDesign;

// The delay processor and its editor over fresh folders and settings.
class DelayEditorTest : public editor_test::PluginEditorTest<VornelDelayAudioProcessor, VornelDelayAudioProcessorEditor>
{
protected:
    // The base class has to run first, because it provides the processor that is prepared here. No
    // editor is opened yet, so a test can store values before its editor first reads them.
    void SetUp() override
    {
        PluginEditorTest::SetUp();
        // As a host does before it plays: every callback runs, so syncActive follows "Sync".
        processor->prepareToPlay (44100.0, 512);
    }

    // The raw value is in the parameter's own units, such as 500 for 500 ms, and not the host's 0
    // to 1. The id must exist: JUCE returns a null pointer for an unknown one, and it is
    // dereferenced here.
    float plain (const char* id) const { return processor->parameters.getRawParameterValue (id)->load(); }

    // As a preset or state restore sets it: through the state, which the parameter follows, so
    // the state that the conversion reads holds it at once. The state first takes the values that
    // clicks left in the parameters, as the tree's timer would, so an equal value still counts.
    void setStored (const char* id, double value)
    {
        processor->parameters.copyState();
        // The null undo manager keeps the change out of any undo history. A misspelt id finds no
        // child, so nothing would be stored and the test would go on with the old value.
        processor->parameters.state.getChildWithProperty ("id", id).setProperty ("value", value, nullptr);
    }

    // A click on the sync switch, delivered as JUCE delivers it.
    void clickSync()
    {
        // triggerClick posts the click as a message, so nothing has happened until the queue is
        // pumped. Code that reads the result has to come after both steps.
        editor->syncToggle.button.triggerClick();
        editor_test::pumpMessages();
    }
};
} // namespace

//==============================================================================
class DelayEditorLayout : public DelayEditorTest {};

TEST_F (DelayEditorLayout, EveryComponentSitsAtItsDesignRectangleTimesTheScale)
{
    auto& editor = openEditor();
    const auto placed = editor_test::withFramePlacements (editor, DelayLayout::placements (editor));
    editor_test::expectEveryShownWidgetPlaced (editor, placed);
    ASSERT_NE (editor.bulb, nullptr);
    for (const auto& [width, height] : { std::pair { 600, 310 }, std::pair { 1200, 620 }, std::pair { 900, 465 },
                                        std::pair { 480, 248 } })
    {
        editor.setSize (width, height);
        const double scale = width / 1200.0;
        for (const auto& p : placed)
            EXPECT_EQ (p.component.getBounds(), p.at (scale)) << p.name << " at " << width;

        // The box alone is truncated.
        const auto t = [scale] (double v) { return (int) (v * scale); };
        // At width 900 the scale is 0.75 and the top edge is 346 * 0.75 = 259.5, which becomes 259
        // here. Rounding the half to the even neighbour, as for the other widgets, would give 260.
        EXPECT_EQ (editor.delayTypeBox.getBounds(), juce::Rectangle<int> (t (80), t (346), t (200), t (40))) << width;
    }
}

TEST_F (DelayEditorLayout, AtTheDefaultScaleHalvesGoToTheEvenNeighbourAndTheBoxTruncates)
{
    auto& editor = openEditor();
    // The rectangles below hold for 600 by 310 alone, so another opening size ends the test here
    // instead of failing every line. At this scale each odd design measure falls on a half: 5
    // becomes 2.5 and goes to 2, while 7 becomes 3.5 and goes to 4.
    ASSERT_EQ (editor.getWidth(), 600);
    ASSERT_EQ (editor.getHeight(), 310);
    EXPECT_EQ (editor.timeKnob.getBounds(), juce::Rectangle<int> (230, 50, 140, 157));
    EXPECT_EQ (editor.syncToggle.getBounds(), juce::Rectangle<int> (296, 216, 9, 9));
    EXPECT_EQ (editor.syncLabel.getBounds(), juce::Rectangle<int> (310, 212, 50, 15));
    EXPECT_EQ (editor.bulb->getBounds(), juce::Rectangle<int> (466, 161, 9, 9));
    // The box's design numbers 80, 346, 200 and 40 are all even, so half size gives whole pixels
    // and cannot tell truncation from rounding. That is why a second scale follows.
    EXPECT_EQ (editor.delayTypeBox.getBounds(), juce::Rectangle<int> (40, 173, 100, 20));

    // At 0.8 rounding would put the box at (64, 277).
    editor.setSize (960, 496);
    EXPECT_EQ (editor.delayTypeBox.getBounds(), juce::Rectangle<int> (64, 276, 160, 32));
}

TEST_F (DelayEditorLayout, KnobsAndCaptionsScaleTheirInnerMeasures)
{
    auto& editor = openEditor();
    for (const double scale : { 0.5, 1.0 })
    {
        editor.setSize ((int) (1200 * scale), (int) (620 * scale));
        const auto s = (float) scale;
        editor_test::expectTableMeasures (DelayLayout::placements (editor), scale);
        EXPECT_FLOAT_EQ (editor.timeKnob.fontHeight, 46.0f * s);
        EXPECT_FLOAT_EQ (editor.timeKnob.knobInset, 0.0f);
        for (auto* knob : { &editor.toneKnob, &editor.spinKnob, &editor.mixKnob })
        {
            EXPECT_FLOAT_EQ (knob->fontHeight, 34.0f * s);
            EXPECT_FLOAT_EQ (knob->knobInset, 0.0f);
        }
        for (auto* knob : { &editor.feedbackKnob, &editor.pingPongKnob })
        {
            EXPECT_FLOAT_EQ (knob->fontHeight, 34.0f * s);
            // The inset scales with the window: 40 at full size and 20 at half size, where the
            // face is therefore 20 pixels narrower than its knob.
            EXPECT_FLOAT_EQ (knob->knobInset, 40.0f * s);
            // The face shrinks by the inset and is centred over the caption.
            EXPECT_EQ (knob->slider.getWidth(), juce::roundToInt ((float) knob->getWidth() - 40.0f * s));
        }
        // The time knob's face fills its width; its caption runs along the bottom.
        EXPECT_EQ (editor.timeKnob.slider.getBounds(),
                   juce::Rectangle<int> (0, 0, editor.timeKnob.getWidth(), editor.timeKnob.getWidth()));

        for (auto* caption : { &editor.syncLabel, &editor.delayTypeLabel })
        {
            EXPECT_FLOAT_EQ (caption->getFont().getHeight(), 34.0f * s);
            // The kerning factor is a proportion of the font's height, so it stays at 0.2 while
            // the height is scaled. Multiplying it by the scale as well would tighten the letters
            // twice at small sizes.
            EXPECT_FLOAT_EQ (caption->getFont().getExtraKerningFactor(), 0.2f);
        }
        EXPECT_FLOAT_EQ (editor.versionLabel.getFont().getHeight(), 22.0f * s);
        EXPECT_FLOAT_EQ (editor.outputMeterRight.arcSize, 476.0f * s);
    }
}

//==============================================================================
class DelayEditorBindings : public DelayEditorTest {};

TEST_F (DelayEditorBindings, WidgetsCarryTheirParametersSlotsTextsAndTooltips)
{
    auto& editor = openEditor();
    // The rows do not follow the slot order, so each slot is written out. "Time" has slot 0, which
    // the knob also keeps while it shows the synced time.
    const struct { PombleKnob* knob; const char* id; int slot; const char* tooltip; } knobs[] = {
        { &editor.toneKnob, "Tone", 3, "Determines whether the focus of the feedback will lie more in the high or in the low" },
        { &editor.feedbackKnob, "Feedback", 2, "Controls the amount of repetitions" },
        { &editor.timeKnob, "Time", 0, "Sets the delay time" },
        { &editor.spinKnob, "Spin", 4, "Adds movement to the delay." },
        { &editor.mixKnob, "Mix", 5, "Allows you to mix between a dry and a wet signal" },
        { &editor.pingPongKnob, "PingPong", 9, "Allows you to fade between 'ping pong' and 'pong ping'" },
    };
    for (const auto& k : knobs)
    {
        EXPECT_EQ (k.knob->getComponentID(), k.id);
        // The address is compared and not the stored value, because several slots can hold the
        // same value at once and only the address shows which one the knob uses.
        EXPECT_EQ (k.knob->midiLearn.getSlot(), &processor->midiLearnControllers[(size_t) k.slot]) << k.id;
        EXPECT_EQ (k.knob->slider.getTooltip(), k.tooltip) << k.id;
        EXPECT_TRUE (k.knob->isVisible()) << k.id;
    }

    const struct { PombleToggle* toggle; const char* id; int slot; const char* text; const char* tooltip; } toggles[] = {
        { &editor.syncToggle, "Sync", 6, "white", "When sync is on Time will get BPM synced (SyncTime)" },
        { &editor.bypassToggle, "Bypass", 7, "red", "" },
    };
    for (const auto& t : toggles)
    {
        EXPECT_EQ (t.toggle->getComponentID(), t.id);
        EXPECT_EQ (t.toggle->midiLearn.getSlot(), &processor->midiLearnControllers[(size_t) t.slot]) << t.id;
        EXPECT_EQ (t.toggle->button.getButtonText(), t.text);
        EXPECT_EQ (t.toggle->button.getTooltip(), t.tooltip);
        // Without this setting a click would leave the toggle state as it was, and the parameter
        // would never follow the switch.
        EXPECT_TRUE (t.toggle->button.getClickingTogglesState()) << t.id;
        EXPECT_TRUE (t.toggle->isVisible()) << t.id;
    }

    EXPECT_EQ (editor.syncLabel.getText(), "SYNC");
    EXPECT_EQ (editor.delayTypeLabel.getText(), "DELAY TYPE");
    EXPECT_EQ (editor.delayTypeLabel.getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (editor.versionLabel.getText(), "Vornel Delay 1.1.1 ");
    editor.toggleVersionLabel();
    EXPECT_EQ (editor.versionLabel.getText(), "Vornel Delay 1.1.1 (r947) hash e6619a6e");
}

TEST_F (DelayEditorBindings, DelayTypeBoxListsTheModelsAndFollowsTapeMode)
{
    // The box opens on the current model.
    setStored ("TapeMode", 2.0);
    auto& editor = openEditor();
    auto& box = editor.delayTypeBox;

    const char* names[] = { "Tape Delay", "BBD 1024", "BBD 2048", "BBD 4096", "BBD 8192", "BBD 16384", "BBD 32768" };
    ASSERT_EQ (box.getNumItems(), 7);
    for (int i = 0; i < 7; ++i)
    {
        // Item ids start at 1 because a JUCE combo box uses 0 for "nothing selected". Model 2
        // therefore has id 3, which is what the opening check below expects.
        EXPECT_EQ (box.getItemId (i), i + 1);
        EXPECT_EQ (box.getItemText (i), names[i]);
    }
    EXPECT_EQ (box.getSelectedId(), 3);
    EXPECT_TRUE (box.isVisible());
    EXPECT_TRUE (box.getName().isEmpty());

    // Every model both ways: the parameter selects its item, the item sets its value.
    auto* tapeMode = processor->parameters.getParameter ("TapeMode");
    for (int value = 0; value <= 6; ++value)
    {
        // The host interface takes values from 0 to 1, so the model number is converted first. The
        // box opened on model 2 and the loop starts at 0, so each step is a real change.
        tapeMode->setValueNotifyingHost (tapeMode->convertTo0to1 ((float) value));
        editor_test::pumpMessages();
        EXPECT_EQ (box.getSelectedItemIndex(), value);
    }
    for (int index = 0; index <= 6; ++index)
    {
        // The loop above ended on item 6, so selecting item 0 is a change too; choosing the item
        // already selected would notify nobody. The seven models divide the range into six steps,
        // so item 3 gives 3 / 6 = 0.5.
        box.setSelectedItemIndex (index, juce::sendNotificationSync);
        EXPECT_EQ (plain ("TapeMode"), (float) index);
        EXPECT_NEAR (tapeMode->getValue(), index / 6.0f, 1.0e-6f);
    }
}

//==============================================================================
class DelayEditorSync : public DelayEditorTest {};

TEST_F (DelayEditorSync, TimeKnobShowsSyncTimeWhileSyncIsOnKeepingTheTimeSlot)
{
    setStored ("Sync", 1.0);
    auto& editor = openEditor();
    auto* timeSlot = &processor->midiLearnControllers[0];

    // The constructor binds "Time"; the first tick moves the knob to the division.
    EXPECT_EQ (editor.timeKnob.getComponentID(), "Time");
    editor.timerCallback();
    // The component id is the parameter's id, "SyncTIME", while parameterName holds the
    // differently spelt "SyncTime". Both spellings matter: looking up a parameter needs the id.
    EXPECT_EQ (editor.timeKnob.getComponentID(), "SyncTIME");
    EXPECT_EQ (editor.timeKnob.parameterName, "SyncTime");
    EXPECT_EQ (editor.timeKnob.slider.getMaximum(), 33.0);
    EXPECT_EQ (editor.timeKnob.midiLearn.getSlot(), timeSlot);
    EXPECT_TRUE (editor.lastSyncState);

    // The knob now drives "SyncTIME", and learning on it learns "Time".
    editor.timeKnob.slider.setValue (12.0, juce::sendNotificationSync);
    EXPECT_EQ (plain ("SyncTIME"), 12.0f);
    // The menu result is handed in directly, as if the item had been chosen. The slot stays that
    // of "Time" although the knob now drives the other parameter, so a controller learned in
    // either state lands in the same place.
    editor.timeKnob.midiLearn.handleMenuResult (MidiLearnBinding::startLearningId);
    EXPECT_EQ (timeSlot->load(), MidiLearnBinding::learning);
    EXPECT_EQ (processor->midiLearnControllers[1].load(), MidiLearnBinding::none);

    // An unchanged state leaves the binding alone.
    editor.timeKnob.setComponentID ("untouched");
    // The made-up id set just before acts as a marker. Binding the knob again would overwrite it,
    // so its survival shows that a tick acts only when the sync state differs from lastSyncState.
    editor.timerCallback();
    EXPECT_EQ (editor.timeKnob.getComponentID(), "untouched");

    setStored ("Sync", 0.0);
    editor_test::pumpMessages();
    editor.timerCallback();
    EXPECT_EQ (editor.timeKnob.getComponentID(), "Time");
    EXPECT_EQ (editor.timeKnob.slider.getMaximum(), 4000.0);
    EXPECT_EQ (editor.timeKnob.midiLearn.getSlot(), timeSlot);
    EXPECT_FALSE (editor.lastSyncState);
}

TEST_F (DelayEditorSync, OpeningTheEditorConvertsNothing)
{
    setStored ("Sync", 1.0);
    setStored ("Time", 1234.0);
    setStored ("SyncTIME", 20.0);
    openEditor();
    editor_test::pumpMessages();
    // This tick moves the knob over to "SyncTIME", since sync is on. The stored 1234 ms and
    // division 20 are unrelated on purpose, so a conversion, or a value written while binding,
    // would change one of them.
    editor->timerCallback();
    EXPECT_EQ (plain ("Time"), 1234.0f);
    EXPECT_EQ (plain ("SyncTIME"), 20.0f);
}

TEST_F (DelayEditorSync, ClickingTheSwitchConvertsIntoTheParameterTheNewStateUses)
{
    struct Row { bool syncBefore; float tempo; double time, syncTime; const char* written; float expected; };
    // A unit here is a 24th of a quarter note. At 120 bpm a quarter lasts 500 ms, so 166 ms is
    // 7.97 units and counts as 7; rounding it to 8 would remove the tie. At 100 bpm a quarter
    // lasts 600 ms, so 500 ms is 20 units, 2 away from the 18 of division 9 and 4 away from the 24
    // of division 10.
    const Row rows[] = {
        { false, 120.0f, 500.0, 3.0, "SyncTIME", 10.0f },   // a quarter note
        { false, 120.0f, 166.0, 3.0, "SyncTIME", 4.0f },    // 7 units, as far from 6 as from 8: the shorter
        { false, 100.0f, 500.0, 3.0, "SyncTIME", 9.0f },    // 20 units, nearer to 18
        { false, 120.0f, 4000.0, 3.0, "SyncTIME", 33.0f },  // past the table
        { true, 120.0f, 1234.0, 10.0, "Time", 500.0f },
        { true, 60.0f, 1234.0, 33.0, "Time", 4000.0f },     // 8000 ms, held at the maximum
    };
    openEditor();
    for (const auto& row : rows)
    {
        // "Sync" is stored before the two times. With the editor open, changing it can itself
        // convert and write one of them, and the next two lines then put the row's values back.
        setStored ("Sync", row.syncBefore ? 1.0 : 0.0);
        setStored ("Time", row.time);
        setStored ("SyncTIME", row.syncTime);
        editor_test::pumpMessages();
        // The conversion runs inside the click and uses the tempo of that moment, so the tempo has
        // to be set before clickSync.
        processor->hostTempo = row.tempo;
        const bool timeWritten = juce::String (row.written) == "Time";

        clickSync();

        EXPECT_EQ (plain ("Sync"), row.syncBefore ? 0.0f : 1.0f);
        EXPECT_EQ (processor->syncActive.load(), ! row.syncBefore);
        EXPECT_EQ (plain (row.written), row.expected) << row.time << " ms / " << row.syncTime << " at " << row.tempo;
        // The parameter left behind keeps its value.
        EXPECT_EQ (plain (timeWritten ? "SyncTIME" : "Time"), (float) (timeWritten ? row.syncTime : row.time));

        // The knob follows within one tick.
        editor->timerCallback();
        EXPECT_EQ (editor->timeKnob.getComponentID(), row.syncBefore ? "Time" : "SyncTIME");
    }
}

TEST_F (DelayEditorSync, AutomationOfSyncConvertsAsAClickDoes)
{
    openEditor();
    setStored ("Sync", 1.0);
    setStored ("SyncTIME", 10.0);
    setStored ("Time", 1234.0);
    editor_test::pumpMessages();

    // From the host's thread: the switch hears of it asynchronously, after the callback ran.
    auto* sync = processor->parameters.getParameter ("Sync");
    std::thread host ([sync] { sync->setValueNotifyingHost (0.0f); });
    // Joining first makes the check below certain to run after the host's change. "Time" still
    // holds 1234 then, because the switch is updated by a message that has not been delivered yet.
    host.join();
    EXPECT_EQ (plain ("Time"), 1234.0f);
    editor_test::pumpMessages();

    EXPECT_FALSE (editor->syncToggle.button.getToggleState());
    // Division 10 is a quarter note, so 500 ms means 120 bpm. No tempo is set in this test, so the
    // result also relies on the one the processor starts with.
    EXPECT_EQ (plain ("Time"), 500.0f);
    EXPECT_EQ (plain ("SyncTIME"), 10.0f);
}

// A preset chosen with the editor open, whose "Sync" differs from the current one, keeps its
// value of the parameter its "Sync" state uses and converts into the other one.
TEST_F (DelayEditorSync, APresetWithTheOtherSyncStateKeepsItsOwnDelayValue)
{
    struct Row { bool presetSync; double time, syncTime; const char* kept; float keptValue; const char* converted; float convertedValue; };
    // In the last row 375 ms at 120 bpm is 375 / 500 * 24 = 18 units, exactly division 9. The
    // "Time" of 100 in the first two rows is a value that the conversion has to replace.
    const Row rows[] = {
        { true, 100.0, 33.0, "SyncTIME", 33.0f, "Time", 4000.0f }, // 8000 ms at 120 bpm, held at the maximum
        { true, 100.0, 10.0, "SyncTIME", 10.0f, "Time", 500.0f },
        { false, 375.0, 20.0, "Time", 375.0f, "SyncTIME", 9.0f },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.presetSync ? "sync on" : "sync off") + ", " + juce::String (row.time) + " ms");
        openEditor();
        // The current state is the opposite of the preset's, so that loading the preset flips the
        // switch. With equal states no conversion would start and the row would test nothing.
        setStored ("Sync", row.presetSync ? 0.0 : 1.0);
        setStored ("Time", 500.0);
        setStored ("SyncTIME", 10.0);
        editor_test::pumpMessages();
        editor->timerCallback();
        processor->hostTempo = 120.0f;

        // The preset is a complete copy of the current state with three values replaced, so the
        // other parameters stay as they are when it is loaded.
        auto preset = processor->copyState();
        preset.getChildWithProperty ("id", "Sync").setProperty ("value", row.presetSync ? 1.0 : 0.0, nullptr);
        preset.getChildWithProperty ("id", "Time").setProperty ("value", row.time, nullptr);
        preset.getChildWithProperty ("id", "SyncTIME").setProperty ("value", row.syncTime, nullptr);
        processor->setPresetState (preset);
        editor_test::pumpMessages();

        EXPECT_EQ (processor->syncActive.load(), row.presetSync);
        EXPECT_EQ (plain (row.kept), row.keptValue);
        EXPECT_EQ (plain (row.converted), row.convertedValue);
        editor->timerCallback();
        EXPECT_EQ (editor->timeKnob.getComponentID(), row.presetSync ? "SyncTIME" : "Time");
        // Closing the editor here lets the next row open a new one that starts from that row's
        // settings and not from the last sync state seen.
        editor.reset();
    }
}

TEST_F (DelayEditorSync, WithTheEditorClosedNothingConverts)
{
    openEditor();
    setStored ("Sync", 1.0);
    setStored ("SyncTIME", 10.0);
    setStored ("Time", 1234.0);
    // The editor is closed after the values are stored and before "Sync" changes. An open editor
    // would turn division 10 into 500 ms, as the automation test shows, so an unchanged 1234 means
    // that the conversion belongs to the editor.
    editor.reset();

    processor->parameters.getParameter ("Sync")->setValueNotifyingHost (0.0f);
    editor_test::pumpMessages();
    EXPECT_EQ (plain ("Time"), 1234.0f);
}

//==============================================================================
class DelayEditorTimer : public DelayEditorTest {};

TEST_F (DelayEditorTimer, BulbGlowsWithTheModulationWithinItsRange)
{
    // The rows fit 255 * (led / 2 + 1 / 4), cut to a whole number and held between 23 and 255. For
    // 0.5 that is 127.5, so 127; for -0.3 it is 25.5, so 25. The NaN row follows one that gives
    // 255, so a bulb that merely kept its old brightness would fail.
    const struct { float led; int brightness; } cases[] = {
        { 1.0f, 191 }, { 0.5f, 127 }, { 0.0f, 63 }, { -0.3196f, 23 }, { -0.3f, 25 }, { -1.0f, 23 },
        { 3.0f, 255 }, { std::numeric_limits<float>::quiet_NaN(), 23 },
    };
    auto& editor = openEditor();
    ASSERT_NE (editor.bulb, nullptr);
    EXPECT_EQ ((int) editor.bulb->brightness, 0);
    for (const auto& c : cases)
    {
        processor->engine.ledValue = c.led;
        editor.timerCallback();
        EXPECT_EQ ((int) editor.bulb->brightness, c.brightness) << c.led;
    }
}

TEST_F (DelayEditorTimer, MetersTakeAndClearTheirPeaks)
{
    auto& editor = openEditor();
    auto& engine = processor->engine;
    // The peaks are written directly in place of audio. Using the left input and the right output
    // with different values exposes meters that are wired to the wrong side or stage.
    engine.inputPeakLeft = 0.5f;
    engine.outputPeakRight = 0.25f;
    editor.timerCallback();
    EXPECT_FLOAT_EQ (editor.inputMeterLeft.getLevel(), 0.5f);
    EXPECT_FLOAT_EQ (editor.outputMeterRight.getLevel(), 0.25f);
    EXPECT_EQ (engine.inputPeakLeft.load(), 0.0f);
    EXPECT_EQ (engine.outputPeakRight.load(), 0.0f);
}

//==============================================================================
TEST_F (DelayEditorLayout, RendersTheWindowAtBothScales)
{
    {
        // The inner block destroys this editor before openEditor creates the next one, so two
        // editors never share the processor. The cast checks that the factory returns the delay's
        // own editor type.
        std::unique_ptr<juce::AudioProcessorEditor> created (processor->createEditor());
        EXPECT_NE (dynamic_cast<VornelDelayAudioProcessorEditor*> (created.get()), nullptr);
    }
    auto& editor = openEditor();

    const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                            .getParentDirectory().getParentDirectory().getChildFile ("editor-renders");
    folder.createDirectory();

    for (const int width : { 600, 1200 })
    {
        // Multiplying before dividing matters with whole numbers: 600 * 620 / 1200 is 310, while
        // 620 / 1200 on its own would be 0.
        editor.setSize (width, width * 620 / 1200);
        editor.timerCallback();
        const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
        ASSERT_EQ (image.getWidth(), width);

        // Knob faces and the delay-type box are dark on the light panel.
        const double s = width / 1200.0;
        // The points are design coordinates. The last one tested for darkness, (90, 366), lies
        // inside the delay-type box, which spans 80 to 280 across and 346 to 386 down; at width
        // 600 it is read at (45, 183).
        const auto at = [&] (int x, int y) { return image.getPixelAt (nearestEven (x * s), nearestEven (y * s)); };
        for (const auto p : { juce::Point<int> (100, 214), juce::Point<int> (600, 240), juce::Point<int> (1100, 214),
                              juce::Point<int> (1020, 384), juce::Point<int> (90, 366) })
            EXPECT_LT (at (p.x, p.y).getBrightness(), 0.45f) << p.toString() << " at " << width;
        EXPECT_GT (at (60, 480).getBrightness(), 0.6f);

        auto file = folder.getChildFile ("DelayEditor-" + juce::String (width) + ".png");
        // A JUCE file stream appends to a file that already exists, so an image from an earlier
        // run has to go first or the new one would be written behind it.
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }
}

TEST_F (DelayEditorSync, AClickRightAfterATimeChangeConvertsTheNewTime)
{
    // The state tree catches up with a parameter only on JUCE's timer; the conversion must not
    // read the older value it still holds.
    openEditor();
    setStored ("Sync", 0.0);
    setStored ("Time", 1234.0);
    editor_test::pumpMessages();
    processor->hostTempo = 120.0f;

    auto* time = processor->parameters.getParameter ("Time");
    // The parameter is set directly and not through setStored, which would bring the tree up to
    // date and hide the case. At 120 bpm the old 1234 ms would be 59 units and the new 500 ms is
    // 24, so a stale reading could not end at division 10.
    time->setValueNotifyingHost (time->convertTo0to1 (500.0f));
    clickSync();

    EXPECT_EQ (plain ("SyncTIME"), 10.0f); // 500 ms at 120 bpm is a quarter note
}
