/*
 * Replaces the stock popup handling: showPopup readies the root menu and opens it without
 * blocking, and popupMenuFinishedCallback later receives the chosen id and passes it on.
 */
#include "shared/editor-kit/ComboBoxImproved.h"

ComboBoxImproved::ComboBoxImproved (const juce::String& componentName) : juce::ComboBox (componentName) {}

ComboBoxImproved::~ComboBoxImproved() = default;

void ComboBoxImproved::prepareRootMenu()
{
    auto& menu = *getRootMenu();

    if (menu.getNumItems() > 0)
    {
        const int selectedId = getSelectedId();

        // The iterator also enters sub-menus, so ticks left from an earlier showing are renewed at
        // every depth; items with id 0 keep their state.
        for (juce::PopupMenu::MenuItemIterator iterator (menu, true); iterator.next();)
        {
            auto& item = iterator.getItem();
            if (item.itemID != 0)
                item.isTicked = item.itemID == containsSelectionId || item.itemID == selectedId;
        }
    }
    else
    {
        menu.addItem (1, getTextWhenNoChoicesAvailable(), false, false);
    }
}

void ComboBoxImproved::showPopup()
{
    prepareRootMenu();

    // An empty label: the standard item height passed on is 0, so every item takes the
    // look-and-feel's ideal height rather than the box's text height.
    juce::Label itemHeightSource;
    getRootMenu()->showMenuAsync (getLookAndFeel().getOptionsForComboBoxPopupMenu (*this, itemHeightSource),
                                  juce::ModalCallbackFunction::forComponent (popupMenuFinishedCallback, this));
}

void ComboBoxImproved::popupMenuFinishedCallback (int result, ComboBoxImproved* box)
{
    if (box == nullptr)
        return;

    // Clears the box's record of an open menu, also after a dismissal with result 0, so that a
    // later click can open it again.
    box->hidePopup();

    if (result != 0)
    {
        box->setSelectedId (result, juce::dontSendNotification);
        // Calls the listeners directly, because setSelectedId would stay silent for an unchanged
        // id.
        box->handleAsyncUpdate();
    }
}
