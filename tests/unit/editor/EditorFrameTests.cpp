// The editor frame every plug-in's editor shares, driven through the chorus editor: size and
// scale, the context menu, tooltips, the preset buttons, the timer and the widget bindings.

#include "EditorTestSupport.h"

#include <cmath>
#include <limits>
#include <map>

using editor_test::EditorTest;

namespace
{
// A plain copy of what matters in a menu item, so that whole menus can be compared as lists. The
// defaults describe an ordinary unticked item, which keeps the expected rows short.
struct MenuRow
{
    juce::String text;
    int id = 0;
    bool ticked = false;
    bool separator = false;
    bool header = false;

    bool operator== (const MenuRow& o) const
    {
        return text == o.text && id == o.id && ticked == o.ticked && separator == o.separator && header == o.header;
    }
};

// GoogleTest finds this function through the namespace of MenuRow and uses it to print rows in
// failure messages, so it has to stay in the same namespace as the type.
void PrintTo (const MenuRow& r, std::ostream* os)
{
    *os << "{\"" << r.text << "\" id " << r.id << (r.ticked ? " ticked" : "") << (r.separator ? " separator" : "")
        << (r.header ? " header" : "") << "}";
}

std::vector<MenuRow> rowsOf (const juce::PopupMenu& menu)
{
    std::vector<MenuRow> rows;
    // The second argument keeps the iterator out of submenus. An item may be read only after
    // next() has returned true, which is why the call is the loop's condition.
    for (juce::PopupMenu::MenuItemIterator it (menu, false); it.next();)
    {
        const auto& item = it.getItem();
        rows.push_back ({ item.text, item.itemID, item.isTicked, item.isSeparator, item.isSectionHeader });
    }
    return rows;
}

// The ids of the ticked size items (80 to 200) of the editor's context menu.
std::vector<int> tickedSizes (const EditorFrame& editor)
{
    // The menu is built anew on each call, so the ticks show the editor's present size. Ids above
    // 1 are the size items: headers and separators have 0 and "Show Tooltips" has 1.
    std::vector<int> ticked;
    for (const auto& row : rowsOf (editor.createContextMenu()))
        if (row.id > 1 && row.ticked)
            ticked.push_back (row.id);
    return ticked;
}

bool tooltipsTicked (const EditorFrame& editor)
{
    for (const auto& row : rowsOf (editor.createContextMenu()))
        if (row.id == EditorFrame::showTooltipsItemId)
            return row.ticked;
    // A missing item must not pass for an unticked one, so it is reported as a failure. The fatal
    // ASSERT macros cannot be used in a function that returns a value.
    ADD_FAILURE() << "no \"Show Tooltips\" item";
    return false;
}

juce::Point<int> sizeOf (const juce::Component& c) { return { c.getWidth(), c.getHeight() }; }
} // namespace

//==============================================================================
class EditorFrameSize : public EditorTest {};

TEST_F (EditorFrameSize, FirstOpenWithoutSettingsIs600By310WithTooltipsOff)
{
    auto& editor = openEditor();
    EXPECT_EQ (sizeOf (editor), juce::Point<int> (600, 310));
    // The scale is relative to the design width of 1200, and the menu's percentages to the default
    // width of 600. The item "100%" therefore stands for scale 0.5, and "200%" for 1.0.
    EXPECT_DOUBLE_EQ (editor.getScale(), 0.5);
    EXPECT_EQ (editor.getTooltipDelay(), EditorFrame::tooltipDelayNever);
    EXPECT_EQ (tickedSizes (editor), std::vector<int> { 100 });
    EXPECT_FALSE (tooltipsTicked (editor));
    EXPECT_TRUE (editor.isResizable());
}

TEST_F (EditorFrameSize, ContextMenuListsTheSizesThenShowTooltips)
{
    auto& editor = openEditor();
    // A size item's id is its percentage, and the callback receives that id as the choice. The
    // space after each percent sign is part of the text and is compared too.
    const std::vector<MenuRow> expected {
        { "Set GUI size:", 0, false, false, true },
        { "80% ", 80 }, { "100% ", 100, true }, { "120% ", 120 }, { "140% ", 140 },
        { "160% ", 160 }, { "180% ", 180 }, { "200% ", 200 },
        { "", 0, false, true, false },
        { "Show Tooltips", 1 },
    };
    EXPECT_EQ (rowsOf (editor.createContextMenu()), expected);
}

TEST_F (EditorFrameSize, EverySizeItemGivesItsSizeAndTicksOnlyItself)
{
    // Each percent is 6 pixels of width and 3.1 of height, so 140 gives 840 by 434.
    const struct { int percent, width, height; } cases[] = {
        { 80, 480, 248 }, { 100, 600, 310 }, { 120, 720, 372 }, { 140, 840, 434 },
        { 160, 960, 496 }, { 180, 1080, 558 }, { 200, 1200, 620 },
    };
    auto& editor = openEditor();
    // The editor is moved away from the origin first, so that a resize which also resets the
    // position is noticed.
    editor.setTopLeftPosition (12, 34);
    for (const auto& c : cases)
    {
        EditorFrame::tooltipMenuCallback (c.percent, &editor);
        EXPECT_EQ (sizeOf (editor), juce::Point<int> (c.width, c.height)) << c.percent;
        EXPECT_EQ (editor.getPosition(), juce::Point<int> (12, 34)) << c.percent;
        EXPECT_EQ (tickedSizes (editor), std::vector<int> { c.percent });
    }
    // Nothing is stored until the editor closes.
    EXPECT_FALSE (settings().containsKey ("Scale"));
}

TEST_F (EditorFrameSize, ChosenSizeIsStoredAsScaleWhenTheEditorCloses)
{
    EditorFrame::tooltipMenuCallback (200, &openEditor());
    // The scale is written on closing, so it is read from the settings only after this call. The
    // editor returned by openEditor no longer exists then, and a new one has to be opened.
    closeEditor();
    EXPECT_DOUBLE_EQ (settings().getDoubleValue ("Scale"), 1.0);

    auto& reopened = openEditor();
    EXPECT_EQ (sizeOf (reopened), juce::Point<int> (1200, 620));
    EXPECT_EQ (tickedSizes (reopened), std::vector<int> { 200 });
}

TEST_F (EditorFrameSize, EveryMenuSizeOpensAgainAtTheSameSize)
{
    for (const int percent : { 80, 100, 120, 140, 160, 180, 200 })
    {
        EditorFrame::tooltipMenuCallback (percent, &openEditor());
        // The size is copied before the editor goes away. It then passes through the stored scale:
        // 720 is kept as 0.6, and 0.6 * 1200 has to come back as 720 and not one pixel less.
        const auto chosen = sizeOf (*editor);
        closeEditor();
        EXPECT_EQ (sizeOf (openEditor()), chosen) << percent;
        closeEditor();
    }
}

TEST_F (EditorFrameSize, AHostResizeSetsTheScaleAndTicksNoSize)
{
    auto& editor = openEditor();
    editor.setSize (900, 465);
    // 900 / 1200 is 0.75, which would be 150% in the menu's terms. There is no such item, so none
    // may be ticked, not even the nearest.
    EXPECT_DOUBLE_EQ (editor.getScale(), 0.75);
    EXPECT_TRUE (tickedSizes (editor).empty());
    closeEditor();
    EXPECT_DOUBLE_EQ (settings().getDoubleValue ("Scale"), 0.75);
    EXPECT_EQ (sizeOf (openEditor()), juce::Point<int> (900, 465));
}

TEST_F (EditorFrameSize, StoredScaleOutsideItsRangeOpensWithinTheLimits)
{
    // Zero, negative and unreadable scales fall back to the default size, while positive ones are
    // held to the limits: 0.1 would be 120 pixels wide and opens at 480. The value 1e300 is far
    // beyond an int, so it has to be limited before it becomes a pixel size.
    const struct { const char* stored; int width, height; } cases[] = {
        { "0", 600, 310 }, { "-1", 600, 310 }, { "not a number", 600, 310 }, { "nan", 600, 310 },
        { "0.1", 480, 248 }, { "5", 1200, 620 }, { "1e300", 1200, 620 },
    };
    for (const auto& c : cases)
    {
        settings().setValue ("Scale", c.stored);
        EXPECT_EQ (sizeOf (openEditor()), juce::Point<int> (c.width, c.height)) << c.stored;
        closeEditor();
    }
}

TEST_F (EditorFrameSize, HostCannotGoBeyondTheLimitsOrChangeTheAspectRatio)
{
    auto& editor = openEditor();
    const juce::Rectangle<int> requests[] = { { 0, 0, 3000, 2000 }, { 0, 0, 100, 40 }, { 0, 0, 1000, 300 },
                                              { 0, 0, 700, 700 }, { 0, 0, 1100, 568 } };
    for (const auto& request : requests)
    {
        // Unlike setSize, this call goes through the editor's size constrainer, as a host's resize
        // does. The requests are too large, too small, too flat and square, and the last nearly
        // has the right shape already.
        editor.setBoundsConstrained (request);
        const int w = editor.getWidth(), h = editor.getHeight();
        EXPECT_GE (w, 480) << request.toString();
        EXPECT_LE (w, 1200) << request.toString();
        EXPECT_GE (h, 248) << request.toString();
        EXPECT_LE (h, 620) << request.toString();
        // Width and height are whole pixels, so the ratio can be met only to within one: a width
        // of 1100 asks for a height of 568.33.
        EXPECT_NEAR (h, w * 620.0 / 1200.0, 1.0) << request.toString();
        EXPECT_DOUBLE_EQ (editor.getScale(), w / 1200.0);
    }
}

//==============================================================================
class EditorFrameTooltips : public EditorTest {};

TEST_F (EditorFrameTooltips, ShowTooltipsSwitchesOnAndOffAndPersistsAtOnce)
{
    auto& editor = openEditor();

    EditorFrame::tooltipMenuCallback (EditorFrame::showTooltipsItemId, &editor);
    // The setting is read while the editor is still open. It is stored at the click, whereas the
    // scale waits until the editor closes.
    EXPECT_EQ (settings().getValue ("Show Tooltips"), "1");
    EXPECT_EQ (editor.getTooltipDelay(), 700);
    EXPECT_TRUE (tooltipsTicked (editor));

    EditorFrame::tooltipMenuCallback (EditorFrame::showTooltipsItemId, &editor);
    EXPECT_TRUE (settings().containsKey ("Show Tooltips"));
    EXPECT_EQ (settings().getValue ("Show Tooltips"), "");
    EXPECT_EQ (editor.getTooltipDelay(), EditorFrame::tooltipDelayNever);
    EXPECT_FALSE (tooltipsTicked (editor));

    // The third choice turns tooltips on again, so the reopened editor has to show the stored 700
    // ms and not the state of a first opening.
    EditorFrame::tooltipMenuCallback (EditorFrame::showTooltipsItemId, &editor);
    closeEditor();
    EXPECT_EQ (openEditor().getTooltipDelay(), 700);
}

TEST_F (EditorFrameTooltips, DismissedMenuOrDeletedEditorChangesNothing)
{
    auto& editor = openEditor();
    // A JUCE menu reports 0 when it is dismissed without a choice. The null pointer in the next
    // call stands for an editor that was deleted while its menu was open.
    EditorFrame::tooltipMenuCallback (0, &editor);
    EditorFrame::tooltipMenuCallback (EditorFrame::showTooltipsItemId, nullptr);
    EXPECT_EQ (sizeOf (editor), juce::Point<int> (600, 310));
    EXPECT_FALSE (settings().containsKey ("Show Tooltips"));
}

//==============================================================================
// The flat preset list is the user tree, then the factory tree: here a, b, then c.
class EditorFramePresetButtons : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        // Each preset has its own "Mix" value, so a test can tell from the parameter which file
        // was loaded. The last file lies in neither tree and serves as a current preset that the
        // list does not contain.
        a = writePreset (editor_test::userFolder().getChildFile ("a.xml"), 11.0f);
        b = writePreset (editor_test::userFolder().getChildFile ("b.xml"), 22.0f);
        c = writePreset (editor_test::factoryFolder().getChildFile ("c.xml"), 33.0f);
        outside = writePreset (testing_support::testRoot().getChildFile ("elsewhere").getChildFile ("o.xml"), 44.0f);
    }

    juce::File a, b, c, outside;
};

TEST_F (EditorFramePresetButtons, NextAndPreviousWrapRound)
{
    const std::map<juce::String, juce::File> files { { "a", a }, { "b", b }, { "c", c }, { "outside", outside } };
    const std::map<juce::String, float> mixOf { { "a", 11.0f }, { "b", 22.0f }, { "c", 33.0f } };
    // A current preset that is not in the list behaves like none at all: next gives the first
    // entry and previous the last.
    const struct { const char* start; const char* next; const char* previous; } cases[] = {
        { "a", "b", "c" }, { "b", "c", "a" }, { "c", "a", "b" }, { "outside", "a", "c" },
    };

    auto& editor = openEditor();
    for (const auto& k : cases)
    {
        processor->setCurrentPresetPath (files.at (k.start));
        // The path shows which preset was selected, and the mix shows that its contents were
        // loaded too. The start is set again before the step back, because this call has already
        // moved on.
        editor.selectNextPreset();
        EXPECT_EQ (currentPreset(), files.at (k.next)) << "next from " << k.start;
        EXPECT_FLOAT_EQ (mix(), mixOf.at (k.next)) << "next from " << k.start;

        processor->setCurrentPresetPath (files.at (k.start));
        editor.selectPreviousPreset();
        EXPECT_EQ (currentPreset(), files.at (k.previous)) << "previous from " << k.start;
        EXPECT_FLOAT_EQ (mix(), mixOf.at (k.previous)) << "previous from " << k.start;
    }

    // With no current preset at all, next is the first and previous the last.
    processor->setCurrentPresetPath ({});
    editor.selectNextPreset();
    EXPECT_EQ (currentPreset(), a);
    processor->setCurrentPresetPath ({});
    editor.selectPreviousPreset();
    EXPECT_EQ (currentPreset(), c);
}

TEST_F (EditorFramePresetButtons, ButtonsLoadThroughTheirClicksAndRebuildTheMenu)
{
    auto& editor = openEditor();
    // Messages left over from opening the editor are delivered first, so that the box's text below
    // can only come from the button clicks.
    editor_test::pumpMessages();
    processor->setCurrentPresetPath (b);

    editor.nextPresetButton.triggerClick();
    editor_test::pumpMessages();
    EXPECT_EQ (currentPreset(), c);
    EXPECT_EQ (editor.presetBox.getText(), "c");

    editor.previousPresetButton.triggerClick();
    editor_test::pumpMessages();
    EXPECT_EQ (currentPreset(), b);
    EXPECT_EQ (editor.presetBox.getText(), "b");
}

TEST_F (EditorFramePresetButtons, EmptyTreesLoadNothingButStillRefreshTheMenu)
{
    // The files are deleted before the editor opens, so neither tree has a preset to offer from
    // the start.
    for (auto f : { a, b, c })
        f.deleteFile();
    auto& editor = openEditor();
    editor_test::pumpMessages();
    // With "Mix" at 0.3, any preset that was loaded after all would replace the 30 percent
    // expected at the end.
    processor->parameters.getParameter ("Mix")->setValueNotifyingHost (0.3f);

    editor.selectNextPreset();
    EXPECT_EQ (currentPreset(), juce::File());
    // The menu is rebuilt by a later message, so right after the call the update is only pending.
    // Pumping lets it run before the other direction is tried.
    EXPECT_TRUE (editor.presetBoxAttachment.isUpdatePending());
    editor_test::pumpMessages();

    editor.selectPreviousPreset();
    EXPECT_EQ (currentPreset(), juce::File());
    EXPECT_FLOAT_EQ (mix(), 30.0f);
}

//==============================================================================
class EditorFrameTimer : public EditorTest {};

TEST_F (EditorFrameTimer, ReadsAndClearsThePeaksIntoTheMeters)
{
    auto& editor = openEditor();
    auto& engine = processor->engine;
    // The four peaks differ, so a meter connected to the wrong one shows a wrong level.
    engine.inputPeakLeft = 0.5f;
    engine.inputPeakRight = 0.25f;
    engine.outputPeakLeft = 1.0f;
    engine.outputPeakRight = 0.0f;

    editor.timerCallback();

    EXPECT_FLOAT_EQ (editor.inputMeterLeft.getLevel(), 0.5f);
    EXPECT_FLOAT_EQ (editor.inputMeterRight.getLevel(), 0.25f);
    EXPECT_FLOAT_EQ (editor.outputMeterLeft.getLevel(), 1.0f);
    EXPECT_NEAR (editor.outputMeterRight.getLevel(), 0.0f, 1.0e-12f);
    for (auto* peak : { &engine.inputPeakLeft, &engine.inputPeakRight, &engine.outputPeakLeft, &engine.outputPeakRight })
        EXPECT_EQ (peak->load(), 0.0f);
}

TEST_F (EditorFrameTimer, BulbFollowsTheLedValueWithinItsRange)
{
    // The rows fit 255 * led, cut to a whole number and held between 23 and 255: 0.5 gives 127,
    // and 0.05 would give 12 but is lifted to 23. NaN fails every comparison, so an ordinary range
    // check may let it through; it has to end at the lower limit.
    const struct { float led; int brightness; } cases[] = {
        { 0.0f, 23 }, { 0.05f, 23 }, { 0.5f, 127 }, { 1.0f, 255 }, { 3.0f, 255 }, { -1.0f, 23 },
        { std::numeric_limits<float>::quiet_NaN(), 23 }, { std::numeric_limits<float>::infinity(), 255 },
    };
    auto& editor = openEditor();
    ASSERT_NE (editor.bulb, nullptr);
    for (const auto& c : cases)
    {
        processor->engine.ledValue = c.led;
        editor.timerCallback();
        EXPECT_EQ ((int) editor.bulb->brightness, c.brightness) << c.led;
    }
}

//==============================================================================
class EditorFrameVersion : public EditorTest {};

TEST_F (EditorFrameVersion, TheInvisibleButtonSwitchesTheBuildInfo)
{
    auto& editor = openEditor();
    EXPECT_EQ (editor.versionLabel.getText(), "Vornel Chorus 1.1.1 ");
    // The button covers exactly the label's area, so a click on the version text reaches the
    // button.
    EXPECT_EQ (editor.versionButton.getBounds(), editor.versionLabel.getBounds());

    editor.versionButton.triggerClick();
    editor_test::pumpMessages();
    EXPECT_EQ (editor.versionLabel.getText(), "Vornel Chorus 1.1.1 (r947) hash e6619a6e");

    editor.versionButton.triggerClick();
    editor_test::pumpMessages();
    EXPECT_EQ (editor.versionLabel.getText(), "Vornel Chorus 1.1.1 ");
}

//==============================================================================
namespace
{
// A plug-in built on the frame with a switch that has no MIDI-learn slot and no LED value.
class SwitchProcessor : public PluginFrame
{
public:
    SwitchProcessor() : PluginFrame ("Vornel Frame Test", "FrameTestParams")
    {
        const juce::NormalisableRange<float> unit (0.0f, 1.0f);
        createParameter ("Gain", "Gain", "dB", unit, {}, 0.5f, {}, [] (float) {});
        createParameter ("Switch", "Switch", "Bool", unit, {}, 1.0f, {}, [] (float) {});
        // This call comes after both parameters have been created; a new parameter belongs above
        // it.
        finishConstruction();
    }

    double getTailLengthSeconds() const override { return 0.0; }
    // No editor comes from here. The test constructs SwitchEditor itself, so that it can reach the
    // widgets through their own type.
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    // The editor is given the addresses of these values, so the processor has to outlive it.
    std::atomic<float> peaks[4] {};

protected:
    void prepareEngine (double) override {}
    void processAudio (juce::AudioBuffer<float>&) override {}
};

class SwitchEditor : public EditorFrame
{
public:
    // The null pointer takes the place of the LED value, and the frame then creates no bulb. The
    // base class is constructed before the two widgets below, so they can be bound only in the
    // constructor's body.
    explicit SwitchEditor (SwitchProcessor& p)
        : EditorFrame (p, { &p.peaks[0], &p.peaks[1], &p.peaks[2], &p.peaks[3], nullptr },
                       { "Vornel Frame Test", "2.0", "1", "abc" })
    {
        bindKnob (gainKnob, "Gain", "Sets the gain");
        bindToggle (switchToggle, "Switch", "white");
        // Each layout row is paired with its widget here, after the binding. The rows and the
        // widgets have to stay in step, because the index alone connects them.
        finishConstruction ({ { layout[0], &gainKnob }, { layout[1], &switchToggle } });
    }

    static constexpr EditorLayout::Widget layout[] = {
        { "gainKnob", EditorLayout::Place::knob, 100, 100, 140, 172, 0.0f, 34.0f, 0.2f },
        { "switchToggle", EditorLayout::Place::box, 300, 100, 18, 18, 0.0f, 0.0f, 0.2f },
    };
    LabelKnob gainKnob;
    PombleToggle switchToggle;
};
} // namespace

class EditorFrameBindings : public EditorTest {};

TEST_F (EditorFrameBindings, WidgetsGetTheirParametersSlotSoTheMenuLearnsThatParameter)
{
    auto& editor = openEditor();
    const std::pair<PombleKnob*, const char*> knobs[] = {
        { &editor.rateKnob, "Rate" }, { &editor.depthKnob, "Depth" }, { &editor.timeKnob, "Time" },
        { &editor.feedbackKnob, "Feedback" }, { &editor.mixKnob, "Mix" },
    };
    for (const auto& [knob, id] : knobs)
    {
        const int slot = processor->getMidiLearnSlot (id);
        // The slot is used as an index right below. A negative result, cast to size_t, would point
        // far outside the array, so the test stops here instead.
        ASSERT_GE (slot, 0) << id;
        EXPECT_EQ (knob->getComponentID(), id);
        EXPECT_EQ (knob->midiLearn.getSlot(), &processor->midiLearnControllers[(size_t) slot]) << id;
        EXPECT_TRUE (knob->isVisible()) << id;
    }
    for (const auto& [toggle, id] : { std::pair { &editor.stereoToggle, "Stereo" }, std::pair { &editor.bypassToggle, "Bypass" } })
    {
        EXPECT_EQ (toggle->getComponentID(), id);
        EXPECT_EQ (toggle->midiLearn.getSlot(), &processor->midiLearnControllers[(size_t) processor->getMidiLearnSlot (id)]);
    }

    // The menu's change goes through the processor, so the learned map is written on close.
    processor->midiMapChanged = false;
    editor.feedbackKnob.midiLearn.handleMenuResult (MidiLearnBinding::startLearningId);
    EXPECT_EQ (processor->midiLearnControllers[(size_t) processor->getMidiLearnSlot ("Feedback")].load(),
               MidiLearnBinding::learning);
    EXPECT_TRUE (processor->midiMapChanged.load());
    // Slot 0 is checked as well, to show that learning reached the slot of "Feedback" and not
    // simply the first one.
    EXPECT_EQ (processor->midiLearnControllers[0].load(), MidiLearnBinding::none);
}

TEST_F (EditorFrameBindings, AParameterWithoutSlotLeavesItsWidgetWithoutMidiLearn)
{
    SwitchProcessor switches;
    // The processor is declared first and so is destroyed last, even if the test ends early, which
    // the editor's pointers into it require.
    auto frameEditor = std::make_unique<SwitchEditor> (switches);
    EXPECT_EQ (frameEditor->gainKnob.midiLearn.getSlot(), &switches.midiLearnControllers[0]);
    EXPECT_FALSE (frameEditor->switchToggle.midiLearn.isBound());
    EXPECT_EQ (frameEditor->bulb, nullptr);
    // Nor an effect switch without a "Bypass" parameter.
    EXPECT_FALSE (frameEditor->bypassToggle.isVisible());
    // The design rectangle 100, 100, 140, 172 is halved at the opening scale of 0.5.
    EXPECT_EQ (frameEditor->gainKnob.getBounds(), juce::Rectangle<int> (50, 50, 70, 86));
    // With no bulb and no LED value, the tick has to skip that part and not follow a null pointer.
    frameEditor->timerCallback();
    frameEditor.reset();
    // Pumping after the editor is gone delivers whatever it left in the queue, so a message that
    // still reached for it would show up in this test.
    editor_test::pumpMessages();
}

TEST_F (EditorFrameBindings, ClosingTheEditorClearsTheProcessorsBackPointer)
{
    auto& editor = openEditor();
    // The processor points at an object inside the editor. It must be cleared when the editor is
    // destroyed, or it would lead to freed memory; the local reference is just as invalid then, so
    // the last check goes through the processor alone.
    EXPECT_EQ (processor->presetManager, &editor.presetManager);
    closeEditor();
    EXPECT_EQ (processor->presetManager, nullptr);
}
