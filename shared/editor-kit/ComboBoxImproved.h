#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The preset combo box. It shows its own root menu (the one the preset menu attachment fills),
// ticks the selected item and every item with id -2 (the sub-menus that hold the current
// preset), and announces every choice at once, also a choice of the item already selected, so
// choosing the current preset again reloads it.
class ComboBoxImproved : public juce::ComboBox
{
public:
    // Id that marks a sub-menu holding the current preset.
    static constexpr int containsSelectionId = -2;

    explicit ComboBoxImproved (const juce::String& componentName = {});
    ~ComboBoxImproved() override;

    void showPopup() override;

    // Readies the root menu for showing: ticks as above, or, when it holds nothing but
    // separators, one disabled item with the box's text for an empty menu.
    void prepareRootMenu();

    // Result of the popup; null when the box was deleted while it was open.
    static void popupMenuFinishedCallback (int result, ComboBoxImproved* box);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComboBoxImproved)
};
