/*
 * Checks the MIDI-learn menu shared by the kit's widgets, from the items it lists to what each
 * result does to a slot. A slot is an atomic int: -2 means learning, -1 means no controller, and 0
 * or more is a controller number. The first tests call MidiLearnBinding directly; the typed tests
 * hand menu results to each widget's static callback, as a finished menu would, so no menu has to
 * open. The processor tests bind a knob to a real processor's slot and feed control changes
 * through handleMidiLearn, so both sides act on the same atomic.
 */
#include "KitTestSupport.h"

#include "plugins/chorus/ChorusProcessor.h"
#include "shared/editor-kit/PombleButton.h"
#include "shared/editor-kit/PombleKnob.h"
#include "shared/editor-kit/PombleToggle.h"

#include <utility>
#include <vector>

using kit_test::KitTest;

namespace
{
struct Item
{
    juce::String text;
    int id;
    bool operator== (const Item& other) const { return text == other.text && id == other.id; }
};

// GoogleTest prints the values of a failed comparison with this operator, and finds it because it
// stands in the same namespace as Item.
std::ostream& operator<< (std::ostream& os, const Item& item)
{
    return os << '"' << item.text << "\" " << item.id;
}

// Flattens the menu into text and id pairs in display order, so a whole menu can be compared in
// one step. A disabled, ticked or separator item fails the test on the way but is still collected.
std::vector<Item> itemsOf (juce::PopupMenu& menu)
{
    std::vector<Item> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        EXPECT_TRUE (item.isEnabled) << item.text;
        EXPECT_FALSE (item.isTicked) << item.text;
        EXPECT_FALSE (item.isSeparator);
        items.push_back ({ item.text, item.itemID });
    }
    return items;
}

juce::MidiBuffer controlChange (int controller, int value, int channel = 1)
{
    juce::MidiBuffer buffer;
    buffer.addEvent (juce::MidiMessage::controllerEvent (channel, controller, value), 0);
    return buffer;
}
} // namespace

TEST (MidiLearnMenu, ItemsFollowTheSlot)
{
    // The 0 row holds the boundary: controller 0 is a real controller and gets the same kind of
    // list as 74, not the single Start item of -1.
    const std::vector<std::pair<int, std::vector<Item>>> rows = {
        { -2, { { "Stop MIDI Learn...", 2 } } },
        { -1, { { "Start MIDI Learn...", 1 } } },
        { 74, { { "Detach from MIDI Automation...", 3 }, { "Midi Controller: 74", 6 }, { "Start MIDI Learn...", 1 } } },
        { 0, { { "Detach from MIDI Automation...", 3 }, { "Midi Controller: 0", 6 }, { "Start MIDI Learn...", 1 } } },
    };
    for (const auto& [slotValue, expected] : rows)
    {
        auto menu = MidiLearnBinding::createMenu (slotValue);
        EXPECT_EQ (itemsOf (menu), expected) << "slot " << slotValue;
    }
}

TEST (MidiLearnMenu, PopupClickIsTheRightButtonHere)
{
    using M = juce::ModifierKeys;
    EXPECT_TRUE (MidiLearnBinding::isPopupClick (M (M::rightButtonModifier)));
    EXPECT_TRUE (MidiLearnBinding::isPopupClick (M (M::rightButtonModifier | M::shiftModifier)));
    EXPECT_FALSE (MidiLearnBinding::isPopupClick (M (M::leftButtonModifier)));
    // With alt held as well, ctrl and the left button are no popup click on either platform, so
    // this check stands outside the platform split.
    EXPECT_FALSE (MidiLearnBinding::isPopupClick (M (M::leftButtonModifier | M::ctrlModifier | M::altModifier)));
   #if JUCE_MAC
    EXPECT_TRUE (MidiLearnBinding::isPopupClick (M (M::leftButtonModifier | M::ctrlModifier)));
   #else
    // ctrl is the command key here, and ctrl with command does not count.
    EXPECT_FALSE (MidiLearnBinding::isPopupClick (M (M::leftButtonModifier | M::ctrlModifier)));
   #endif
}

// Knob, toggle and image button share the menu; each has its own result callback.
template <typename Widget>
class MidiLearnCallback : public KitTest
{
};

using Widgets = testing::Types<LabelKnob, PombleToggle, PombleButton>;
TYPED_TEST_SUITE (MidiLearnCallback, Widgets);

TYPED_TEST (MidiLearnCallback, MenuResultsMoveTheSlot)
{
    struct Row { int before, result, after; };
    const Row rows[] = {
        { -1, 1, -2 },   // Start
        { -2, 2, -1 },   // Stop
        { 74, 3, -1 },   // Detach
        { 74, 1, -2 },   // Start again over a learned controller
        { 74, 6, 74 },   // the controller line does nothing
        { 74, 0, 74 },   // dismissed
        { -2, 0, -2 },
    };
    TypeParam widget;
    std::atomic<int> slot { -1 };
    widget.midiLearn.bind (&slot);
    for (const auto& row : rows)
    {
        // The slot is written afresh for each row, so no row depends on what the one before left
        // in it.
        slot = row.before;
        TypeParam::midiLearnMenuCallback (row.result, &widget);
        EXPECT_EQ (slot.load(), row.after) << row.before << " / " << row.result;
    }

    // A menu that finishes after its widget was deleted changes nothing.
    slot = -1;
    TypeParam::midiLearnMenuCallback (1, nullptr);
    EXPECT_EQ (slot.load(), -1);
}

TYPED_TEST (MidiLearnCallback, ChangesGoThroughTheOwnersRouteWhenGiven)
{
    TypeParam widget;
    std::atomic<int> slot { 74 };
    std::vector<int> routed;
    // With a route given, the binding hands it the new value instead of storing that value in the
    // slot. This route just records.
    widget.midiLearn.bind (&slot, [&] (int newValue) { routed.push_back (newValue); });

    TypeParam::midiLearnMenuCallback (3, &widget);
    TypeParam::midiLearnMenuCallback (6, &widget);
    TypeParam::midiLearnMenuCallback (1, &widget);
    // Detach asks for -1, the controller line asks for nothing and Start asks for -2, so three
    // results leave two entries.
    EXPECT_EQ (routed, (std::vector<int> { -1, -2 }));
    EXPECT_EQ (slot.load(), 74);  // the route decides; the widget does not write behind its back

    // Unbound: no slot to change.
    widget.midiLearn.unbind();
    // Start would have routed another -2; the count staying at two shows that unbind drops the
    // route along with the slot.
    TypeParam::midiLearnMenuCallback (1, &widget);
    EXPECT_EQ (routed.size(), 2u);
}

//==============================================================================
class MidiLearnWithProcessor : public KitTest
{
};

TEST_F (MidiLearnWithProcessor, KnobMenuStartsLearningAndDetaches)
{
    VornelChorusAudioProcessor p;
    LabelKnob knob;
    knob.attachToParameter (p.parameters, "Mix");
    const int index = p.getMidiLearnSlot ("Mix");
    // The index becomes a subscript on the next line, so a negative one has to end the test here.
    ASSERT_GE (index, 0);
    auto& slot = p.midiLearnControllers[(size_t) index];
    knob.midiLearn.bind (&slot);

    PombleKnob::midiLearnMenuCallback (MidiLearnBinding::startLearningId, &knob);
    EXPECT_EQ (slot.load(), -2);
    // One call both learns and applies: 20 goes into the slot, and the value 127 puts Mix at the
    // top of its range, 100. The channel is 5 here and 1 further down.
    p.handleMidiLearn (controlChange (20, 127, 5));
    EXPECT_EQ (slot.load(), 20);
    EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("Mix")->load(), 100.0f);
    EXPECT_DOUBLE_EQ (knob.slider.getValue(), 100.0);  // the knob follows

    // Learning again: the old controller no longer drives the parameter.
    PombleKnob::midiLearnMenuCallback (MidiLearnBinding::startLearningId, &knob);
    // Value 0 takes Mix to the bottom, so the 127 from controller 20 that follows would show if
    // the old link still worked.
    p.handleMidiLearn (controlChange (21, 0));
    EXPECT_EQ (slot.load(), 21);
    p.handleMidiLearn (controlChange (20, 127));
    EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("Mix")->load(), 0.0f);

    PombleKnob::midiLearnMenuCallback (MidiLearnBinding::detachId, &knob);
    EXPECT_EQ (slot.load(), -1);
    p.handleMidiLearn (controlChange (21, 127));
    EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("Mix")->load(), 0.0f);

    // Ends the attachment while the slider and the processor's parameters both still exist.
    knob.attachment.reset();
}

TEST_F (MidiLearnWithProcessor, AWidgetWithoutSlotOpensNoMenu)
{
    LabelKnob knob;
    PombleToggle toggle;
    // Neither binding has been given a slot, so the right click has nothing to act on and no modal
    // menu may appear.
    knob.mouseDown (kit_test::mouseEvent (knob.slider, kit_test::rightButton()));
    toggle.mouseDown (kit_test::mouseEvent (toggle.button, kit_test::rightButton()));
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}
