/*
 * Checks the tick marks a combo box puts on its root menu and the notifications it sends once a
 * menu choice is made. Each tick test changes the box or its menu, calls prepareRootMenu and then
 * reads the items back from the box's own menu, so no popup is shown. Choices are simulated by
 * calling the popup's finished callback directly with a result id.
 */
#include "KitTestSupport.h"

#include "shared/editor-kit/ComboBoxImproved.h"

#include <map>

using kit_test::KitTest;

namespace
{
// The iterator's second argument makes it descend into sub-menus, so folders and their contents
// end up in one flat map. Entries are keyed by text, so two items with the same text would
// overwrite each other.
std::map<juce::String, bool> ticksByText (juce::PopupMenu& menu)
{
    std::map<juce::String, bool> ticks;
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (! it.getItem().isSeparator)
            ticks[it.getItem().text] = it.getItem().isTicked;
    return ticks;
}

struct ChangeCounter : juce::ComboBox::Listener
{
    int changes = 0;
    void comboBoxChanged (juce::ComboBox*) override { ++changes; }
};
} // namespace

class ComboBoxImprovedTest : public KitTest
{
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        // A preset menu: two presets, a folder holding the current preset (id -2), and a folder
        // the attachment left ticked with id 0.
        box.addItem ("Alpha", 1);
        box.addItem ("Beta", 2);
        juce::PopupMenu folder;
        folder.addItem (3, "Gamma");
        folder.addItem (4, "Delta");
        // The last argument is the folder's own item id. Here it is the marker id instead of a
        // selectable one.
        box.getRootMenu()->addSubMenu ("Folder", folder, true, nullptr, false, ComboBoxImproved::containsSelectionId);
        juce::PopupMenu other;
        other.addItem (5, "Epsilon");
        // Ticked from the start with id 0. The expectations below keep this tick although Epsilon
        // is not selected, so preparing the menu must leave such a folder as it is.
        box.getRootMenu()->addSubMenu ("Other", other, true, nullptr, true, 0);
        box.getRootMenu()->addSeparator();
        box.addItem ("Save", 6);
    }

    ComboBoxImproved box;
};

TEST_F (ComboBoxImprovedTest, TicksTheSelectedItemAndTheFoldersHoldingIt)
{
    box.setSelectedId (4, juce::dontSendNotification);
    box.prepareRootMenu();
    auto ticks = ticksByText (*box.getRootMenu());
    const std::map<juce::String, bool> expected = {
        { "Alpha", false }, { "Beta", false }, { "Folder", true }, { "Gamma", false },
        { "Delta", true }, { "Other", true }, { "Epsilon", false }, { "Save", false },
    };
    EXPECT_EQ (ticks, expected);

    // The ticks live in the box's own menu and move with the selection.
    box.setSelectedId (1, juce::dontSendNotification);
    box.prepareRootMenu();
    ticks = ticksByText (*box.getRootMenu());
    EXPECT_TRUE (ticks["Alpha"]);
    EXPECT_FALSE (ticks["Delta"]);
    // Alpha lies outside the folder, yet its tick is still expected.
    EXPECT_TRUE (ticks["Folder"]);
}

TEST_F (ComboBoxImprovedTest, AMenuOfSeparatorsGetsTheEmptyMenuText)
{
    ComboBoxImproved empty;
    // The text has to be set before prepareRootMenu, which puts it into the menu as a disabled
    // item.
    empty.setTextWhenNoChoicesAvailable ("no presets");
    juce::PopupMenu::Item separator;
    separator.isSeparator = true;
    empty.getRootMenu()->addItem (separator);

    empty.prepareRootMenu();
    int items = 0;
    for (juce::PopupMenu::MenuItemIterator it (*empty.getRootMenu()); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            continue;
        ++items;
        EXPECT_EQ (item.itemID, 1);
        EXPECT_EQ (item.text, "no presets");
        EXPECT_FALSE (item.isEnabled);
        EXPECT_FALSE (item.isTicked);
    }
    EXPECT_EQ (items, 1);
}

TEST_F (ComboBoxImprovedTest, EveryChoiceNotifiesAlsoTheSelectedOne)
{
    ChangeCounter listener;
    int onChangeCalls = 0;
    box.addListener (&listener);
    box.onChange = [&] { ++onChangeCalls; };

    // The counts are checked without pumping messages, so the listener has to be called before the
    // callback returns.
    ComboBoxImproved::popupMenuFinishedCallback (2, &box);
    EXPECT_EQ (box.getSelectedId(), 2);
    EXPECT_EQ (listener.changes, 1);

    ComboBoxImproved::popupMenuFinishedCallback (2, &box);  // the current preset again: reload
    EXPECT_EQ (listener.changes, 2);
    EXPECT_EQ (onChangeCalls, 2);

    ComboBoxImproved::popupMenuFinishedCallback (0, &box);  // dismissed
    EXPECT_EQ (listener.changes, 2);
    EXPECT_EQ (box.getSelectedId(), 2);

    ComboBoxImproved::popupMenuFinishedCallback (4, nullptr);  // box gone
    // Delivers anything still queued, so a late notification would show up in the counts.
    kit_test::pumpMessages();
    EXPECT_EQ (listener.changes, 2);
    EXPECT_EQ (onChangeCalls, 2);
    // The listener is a local of this test while the box belongs to the fixture and outlives it.
    box.removeListener (&listener);
}
