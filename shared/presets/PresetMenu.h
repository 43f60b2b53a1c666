#pragma once

#include "shared/editor-kit/ComboBoxImproved.h"
#include "shared/platform/Desktop.h"
#include "shared/presets/PresetManager.h"

#include <functional>
#include <memory>

// Keeps an editor's preset box in step with its PresetManager: fills the box's root menu with
// the user and factory trees and the preset actions, shows the current preset, loads the preset
// the user picks and runs the actions. Message thread only, except the two listener calls,
// which only schedule a rebuild.
//
// Menu ids: a preset's flat index + 1; a sub-menu -2 when the current preset lies inside its
// folder, else 0; actions and spacer rows -1.
class PresetManager::ComboBoxAttachment : public juce::ComboBox::Listener,
                                          public PresetManager::Listener,
                                          public juce::AsyncUpdater
{
public:
    static constexpr int actionId = -1;
    static constexpr int containsCurrentId = ComboBoxImproved::containsSelectionId;

    // Builds the menu at once, listens to the box and the manager, and sets the box's text for
    // nothing selected to "default".
    ComboBoxAttachment (PresetManager& manager, ComboBoxImproved& box);
    ~ComboBoxAttachment() override;

    void comboBoxChanged (juce::ComboBox*) override;
    void presetListChanged() override;
    void currentPresetChanged() override;
    void handleAsyncUpdate() override;

    // A folder's own presets (ids counted from nextId), then its sub-folders as sub-menus.
    juce::PopupMenu buildFolderMenu (const PresetFolder& node, int& nextId, const juce::String& currentPath);
    juce::PopupMenu::Item makeActionItem (const juce::String& text, std::function<void()> action, bool enabled);

    // The actions behind the menu's items.
    void save();
    void saveAs();
    void load();
    void setAsDefault();
    void showUserFolder();
    void showFactoryFolder();
    void chooseUserFolder();
    void rescan();

    // True while the menu build skips "Set as default" (the AAX builds).
    static bool leavesOutSetAsDefault();

    // Tells the user that a preset file was refused, as a failed write is told.
    static void reportRefusedPreset (const juce::File& file);

    PresetManager* presetManager = nullptr;
    ComboBoxImproved* comboBox = nullptr;

private:
    class CustomCallbackLambda;
    class SpacerRow;

    void addSpacer (juce::PopupMenu& menu, int height);
    // The column of a tree root as layout B shows it; returns the number of rows it lists.
    int addRootColumn (juce::PopupMenu& menu, const PresetFolder& root, int& nextId, const juce::String& currentPath);
    static bool liesInside (const juce::String& currentPath, const juce::File& folder);
    int currentFlatIndex() const;
    juce::File currentPresetFile() const;

    void openChooser (const vornel::platform::FileChooserRequest& request,
                      std::function<void (const juce::File&)> onResult);
    void openSaveChooser (const juce::File& start);
    void saveChosenFile (juce::File file);
    void reportWriteFailure (const juce::File& file);

    std::unique_ptr<vornel::platform::PendingChooser> chooser;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ComboBoxAttachment)
    JUCE_DECLARE_NON_COPYABLE (ComboBoxAttachment)
};
