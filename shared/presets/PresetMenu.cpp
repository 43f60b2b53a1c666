/*
 * Fills an editor's preset box with menus built from the manager's two preset trees, and turns
 * what the user picks there into preset loads or file actions. A build numbers the presets 1, 2, 3
 * and so on in the manager's flat order, and a pick is resolved by counting through the same two
 * trees, so numbering and lookup must change together. News from the manager only triggers an
 * async update; the rebuild then clears the box and refills it from scratch. Actions go back to
 * the manager, whose notifications bring the menu up to date. The manager and the box are held as
 * plain pointers and must outlive the attachment.
 */
#include "shared/presets/PresetMenu.h"

#include "shared/editor-kit/Spacer.h"

#include <algorithm>

// Runs a menu action while the menu closes and reports no result, so the box selects nothing.
class PresetManager::ComboBoxAttachment::CustomCallbackLambda final : public juce::PopupMenu::CustomCallback
{
public:
    explicit CustomCallbackLambda (std::function<void()> f) : function (std::move (f)) {}

    bool menuItemTriggered() override
    {
        if (function)
            function();
        return false;
    }

private:
    std::function<void()> function;
};

// A blank row that a click does not trigger: the menu's spacing.
class PresetManager::ComboBoxAttachment::SpacerRow final : public juce::PopupMenu::CustomComponent
{
public:
    // Passing false to the base turns off JUCE's automatic triggering, so a click on the row
    // neither returns an id nor closes the menu.
    explicit SpacerRow (int idealHeight) : juce::PopupMenu::CustomComponent (false), height (idealHeight)
    {
        addAndMakeVisible (spacer);
    }

    void getIdealSize (int& idealWidth, int& idealHeight) override
    {
        // Kept narrow so that the text rows decide the column's width; only the height matters
        // here.
        idealWidth = 10;
        idealHeight = height;
    }

    void resized() override { spacer.setBounds (getLocalBounds()); }

private:
    const int height;
    Spacer spacer;
};

//==============================================================================
PresetManager::ComboBoxAttachment::ComboBoxAttachment (PresetManager& manager, ComboBoxImproved& box)
    : presetManager (&manager), comboBox (&box)
{
    // Called directly, so the box is filled as soon as the constructor returns instead of after
    // the next message loop turn. It runs before the attachment listens to anything, so the first
    // fill cannot call back into it.
    handleAsyncUpdate();
    comboBox->addListener (this);
    comboBox->setTextWhenNothingSelected ("default");
    presetManager->addListener (this);
}

PresetManager::ComboBoxAttachment::~ComboBoxAttachment()
{
    // The chooser goes first, so no file dialog stays open for an attachment that is being torn
    // down. After that both registrations end, because the box and the manager would otherwise
    // keep a dangling listener.
    chooser.reset();
    presetManager->removeListener (this);
    comboBox->removeListener (this);
}

//==============================================================================
juce::File PresetManager::ComboBoxAttachment::currentPresetFile() const
{
    // A host restore may replace this path on another thread. Methods that use it more than once
    // keep the returned File in a local, so that their checks and their action concern the same
    // file.
    return presetManager->getProcessor().getCurrentPresetPath();
}

int PresetManager::ComboBoxAttachment::currentFlatIndex() const
{
    return presetManager->getCurrentPresetIndex();
}

bool PresetManager::ComboBoxAttachment::liesInside (const juce::String& currentPath, const juce::File& folder)
{
    // The separator at the end stops a folder from matching a sibling whose name merely begins the
    // same way: "Presets/Bass" must not claim "Presets/Bass 2/Sub.xml". An empty current path lies
    // inside no folder.
    return currentPath.startsWith (folder.getFullPathName() + juce::File::getSeparatorString());
}

bool PresetManager::ComboBoxAttachment::leavesOutSetAsDefault()
{
    return juce::PluginHostType::getPluginLoadedAs() == juce::AudioProcessor::wrapperType_AAX;
}

//==============================================================================
void PresetManager::ComboBoxAttachment::comboBoxChanged (juce::ComboBox*)
{
    // An id that the rebuilt menu no longer holds reads as 0; like any id that resolves to no
    // preset it loads nothing, and the selection goes back to the current preset.
    const int id = comboBox->getSelectedId();
    if (id != 0)
    {
        const auto& user = presetManager->getUserPresets();
        const auto& factory = presetManager->getFactoryPresets();
        // Ids start at 1 because JUCE reserves 0 for "nothing selected". With 5 user presets, id 7
        // gives k = 6, which the user tree does not have, so the factory tree is asked for index 6
        // - 5 = 1, its second preset.
        const int k = id - 1;

        auto file = user.getPreset (k);
        if (file == juce::File() && k >= 0)
            file = factory.getPreset (k - user.countPresets());

        if (file != juce::File())
        {
            // Picking the current preset again reloads it: unsaved changes are dropped.
            presetManager->setCurrentPreset (file);
            presetManager->loadPreset();
        }
    }

    // Without a current preset the index is -1 and the id becomes 0, which selects nothing. The
    // change is made silently, since a notification would enter this method again.
    comboBox->setSelectedId (currentFlatIndex() + 1, juce::dontSendNotification);
}

void PresetManager::ComboBoxAttachment::presetListChanged()
{
    // Several changes before the next message loop turn collapse into one rebuild.
    triggerAsyncUpdate();
}

void PresetManager::ComboBoxAttachment::currentPresetChanged()
{
    triggerAsyncUpdate();
}

//==============================================================================
void PresetManager::ComboBoxAttachment::addSpacer (juce::PopupMenu& menu, int height)
{
    menu.addCustomItem (actionId, std::make_unique<SpacerRow> (height));
}

// nextId is shared by reference through the whole recursion, so numbering runs on from one folder
// to the next. A node with 2 presets and a sub-folder of 3, entered at nextId 4, uses 4 and 5
// itself, then 6 to 8 for the sub-folder, and leaves 9 for the caller. The order has to match
// PresetFolder's flat order, or a pick loads a different preset.
juce::PopupMenu PresetManager::ComboBoxAttachment::buildFolderMenu (const PresetFolder& node, int& nextId,
                                                                    const juce::String& currentPath)
{
    juce::PopupMenu menu;
    for (const auto& preset : node.presets)
        menu.addItem (nextId++, preset.getFileNameWithoutExtension(), true, false);

    for (const auto& sub : node.subFolders)
    {
        auto subMenu = buildFolderMenu (sub, nextId, currentPath);
        menu.addSubMenu (sub.folder.getFileNameWithoutExtension(), std::move (subMenu), true, nullptr, false,
                         liesInside (currentPath, sub.folder) ? containsCurrentId : 0);
    }
    return menu;
}

int PresetManager::ComboBoxAttachment::addRootColumn (juce::PopupMenu& menu, const PresetFolder& root, int& nextId,
                                                      const juce::String& currentPath)
{
    // The list shows the sub-folders first, but the ids keep the flat order: own presets first.
    const int firstOwnId = nextId;
    // Reserves the root's own ids before the sub-folders are numbered. With nextId 1 and 3 own
    // presets, the sub-folders start at 4 although they are listed first, and the own presets
    // below them still get 1 to 3.
    nextId += (int) root.presets.size();

    for (const auto& sub : root.subFolders)
    {
        auto subMenu = buildFolderMenu (sub, nextId, currentPath);
        menu.addSubMenu (sub.folder.getFileNameWithoutExtension(), std::move (subMenu), true, nullptr, false,
                         liesInside (currentPath, sub.folder) ? containsCurrentId : 0);
    }

    int id = firstOwnId;
    for (const auto& preset : root.presets)
        menu.addItem (id++, preset.getFileNameWithoutExtension(), true, false);

    return (int) (root.subFolders.size() + root.presets.size());
}

juce::PopupMenu::Item PresetManager::ComboBoxAttachment::makeActionItem (const juce::String& text,
                                                                         std::function<void()> action, bool enabled)
{
    juce::PopupMenu::Item item (text);
    // All actions share this id, as the callback and not the id tells them apart. It must not be
    // 0, which JUCE treats as no item.
    item.itemID = actionId;
    item.isEnabled = enabled;
    // The item's reference-counted pointer takes ownership of the callback.
    item.customCallback = new CustomCallbackLambda (std::move (action));
    return item;
}

void PresetManager::ComboBoxAttachment::handleAsyncUpdate()
{
    // A direct call may come while an update is still pending; cancelling it avoids building the
    // same menu twice.
    cancelPendingUpdate();

    const auto current = currentPresetFile();
    const auto currentPath = current == juce::File() ? juce::String() : current.getFullPathName();

    comboBox->clear (juce::dontSendNotification);
    // Set while the menu is empty, so the text only fills the label. In a filled menu JUCE would
    // select the first item with this text, which may be a preset of the same name in another
    // folder. It also shows the name of a current preset that lies in neither tree.
    comboBox->setText (current.getFileNameWithoutExtension(), juce::dontSendNotification);

    auto& menu = *comboBox->getRootMenu();
    const auto& user = presetManager->getUserPresets();
    const auto& factory = presetManager->getFactoryPresets();
    int nextId = 1;

    auto addTreeSubMenu = [&] (const PresetFolder& tree)
    {
        auto subMenu = buildFolderMenu (tree, nextId, currentPath);
        menu.addSubMenu (tree.folder.getFileNameWithoutExtension(), std::move (subMenu), true, nullptr, false,
                         liesInside (currentPath, tree.folder) ? containsCurrentId : 0);
    };

    // The number of factory sub-folders picks the layout: none gives a single column with both
    // trees as sub-menus. Either way the user tree is added before the factory tree, because
    // nextId runs on from one to the other.
    const int w = (int) factory.subFolders.size();
    if (w == 0)
    {
        addSpacer (menu, 5);
        addTreeSubMenu (user);
        addTreeSubMenu (factory);
        menu.addSeparator();
    }
    else
    {
        // Three columns: user presets, factory presets, actions; the spacers even out the
        // first two columns' heights.
        menu.addSectionHeader ("User Presets");
        addSpacer (menu, 7);
        int r = 0;
        if (user.subFolders.empty())
        {
            addTreeSubMenu (user);
        }
        else
        {
            r = addRootColumn (menu, user, nextId, currentPath);
            // Adds 22 for each row this column is short of 8, or of w when that is larger. With r
            // = 3 and w = 5 the spacer is 22 * max (5, 2) = 110, and the factory column gets 22 *
            // max (3, -2) = 66, so both come to 8 rows. With r = 3 and w = 10 it is 22 * 7 = 154,
            // matching the 10 factory folders.
            if (r <= 7)
                addSpacer (menu, 22 * std::max (8 - r, w - r));
        }
        menu.addColumnBreak();

        menu.addSectionHeader ("Factory Presets");
        addSpacer (menu, 7);
        addRootColumn (menu, factory, nextId, currentPath);
        if (w <= 7)
            addSpacer (menu, 22 * std::max (8 - w, r - w));
        menu.addColumnBreak();
        addSpacer (menu, 20);
    }

    const int flatIndex = currentFlatIndex();
    // Skipped at -1, since selecting id 0 would wipe the label text set above.
    if (flatIndex >= 0)
        comboBox->setSelectedId (flatIndex + 1, juce::dontSendNotification);

    const bool currentExists = current.existsAsFile();
    // Wraps a member function so that a menu item can outlive the attachment: the weak reference
    // is then null and the action does nothing.
    auto guarded = [self = juce::WeakReference<ComboBoxAttachment> (this)] (void (ComboBoxAttachment::*action)())
    {
        return [self, action]
        {
            if (auto* attachment = self.get())
                (attachment->*action)();
        };
    };

    menu.addItem (makeActionItem ("Save", guarded (&ComboBoxAttachment::save), currentExists));
    menu.addItem (makeActionItem ("Save as..", guarded (&ComboBoxAttachment::saveAs), true));
    menu.addItem (makeActionItem ("Load", guarded (&ComboBoxAttachment::load), true));
    menu.addSeparator();
    if (! leavesOutSetAsDefault())
        menu.addItem (makeActionItem ("Set as default", guarded (&ComboBoxAttachment::setAsDefault), currentExists));
    menu.addSeparator();
    menu.addItem (makeActionItem ("Show user preset folder", guarded (&ComboBoxAttachment::showUserFolder), true));
    menu.addItem (makeActionItem ("Show factory preset folder", guarded (&ComboBoxAttachment::showFactoryFolder), true));
    menu.addItem (makeActionItem ("Change user preset location", guarded (&ComboBoxAttachment::chooseUserFolder), true));
    menu.addItem (makeActionItem ("Rescan presets", guarded (&ComboBoxAttachment::rescan), true));

    addSpacer (menu, 10);
}

//==============================================================================
void PresetManager::ComboBoxAttachment::openChooser (const vornel::platform::FileChooserRequest& request,
                                                     std::function<void (const juce::File&)> onResult)
{
    // One chooser per editor: a new one cancels the one still open.
    chooser.reset();
    chooser = vornel::platform::desktop().chooseFile (
        request, [self = juce::WeakReference<ComboBoxAttachment> (this), onResult] (const juce::File& chosen)
        {
            if (self != nullptr)
                onResult (chosen);
        });
}

void PresetManager::ComboBoxAttachment::openSaveChooser (const juce::File& start)
{
    // The callback captures a plain this; openChooser runs it only while its weak reference still
    // holds.
    openChooser ({ "Save as..", start, "*" + presetManager->getPresetExtension(),
                   juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::warnAboutOverwriting },
                 [this] (const juce::File& chosen) { saveChosenFile (chosen); });
}

void PresetManager::ComboBoxAttachment::saveChosenFile (juce::File file)
{
    // A result without a file name, such as an empty File, saves nothing.
    if (file.getFileName().isEmpty())
        return;

    // Without the extension the rescan would not list it.
    if (file.getFileExtension().isEmpty())
        file = file.withFileExtension (presetManager->getPresetExtension());

    // The proposed user folder may not exist yet on first use.
    file.getParentDirectory().createDirectory();
    if (! presetManager->savePresetAs (file))
        reportWriteFailure (file);
}

void PresetManager::ComboBoxAttachment::reportWriteFailure (const juce::File& file)
{
    vornel::platform::desktop().showError ("Preset not saved",
                                           "The preset could not be written to\n" + file.getFullPathName()
                                               + "\n\nThe folder may be read-only or the disk full.");
}

void PresetManager::ComboBoxAttachment::save()
{
    // The item's enabled state dates from the last menu build, so the file may have been deleted
    // since and is checked again here.
    const auto current = currentPresetFile();
    if (! current.existsAsFile())
        return;

    // Factory presets, and files that are not presets in a preset folder (a session may name
    // any file), are never overwritten: they are saved as a new user preset of the same name.
    if (presetManager->isInFactoryFolder (current) || ! presetManager->isOverwritablePreset (current))
    {
        // The factory test is needed as well because isOverwritablePreset also accepts files in
        // the factory folder. A factory "Bass.vqx" is proposed as "Bass.xml" in the user folder.
        openSaveChooser (presetManager->getUserPresetFolder().getChildFile (current.getFileNameWithoutExtension()
                                                                            + presetManager->getPresetExtension()));
        return;
    }

    if (! presetManager->saveCurrentPreset())
        reportWriteFailure (current);
}

void PresetManager::ComboBoxAttachment::saveAs()
{
    comboBox->hidePopup();

    const auto current = currentPresetFile();
    const auto extension = presetManager->getPresetExtension();
    // Without an existing current file the chooser starts at the user folder itself. A factory
    // preset is proposed there under its own name, while any other file is proposed beside itself
    // with the preset extension, so "Lead.vqx" becomes "Lead.xml" in the same folder.
    juce::File start = presetManager->getUserPresetFolder();
    if (current != juce::File() && current.exists())
        start = presetManager->isInFactoryFolder (current)
                    ? start.getChildFile (current.getFileNameWithoutExtension() + extension)
                    : current.withFileExtension (extension);

    openSaveChooser (start);
}

void PresetManager::ComboBoxAttachment::load()
{
    comboBox->hidePopup();
    openChooser ({ "Load", presetManager->getUserPresetFolder(), "*" + presetManager->getPresetExtension(),
                   juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles },
                 [this] (const juce::File& chosen)
                 {
                     if (! chosen.existsAsFile())
                         return;
                     presetManager->setCurrentPreset (chosen);
                     presetManager->loadPreset();
                 });
}

void PresetManager::ComboBoxAttachment::setAsDefault()
{
    const auto current = currentPresetFile();
    if (! current.existsAsFile())
        return;
    // A processor may have no settings store; the choice is then not recorded.
    if (auto* settings = presetManager->getProcessor().settings)
        if (auto* userSettings = settings->getUserSettings())
            userSettings->setValue ("defaultPreset", current.getFullPathName());
}

void PresetManager::ComboBoxAttachment::showUserFolder()
{
    const auto folder = presetManager->getUserPresetFolder();
    if (! folder.isDirectory())
        folder.createDirectory();
    // Checked again because creating the folder can fail, and then nothing is opened.
    if (folder.isDirectory())
        vornel::platform::desktop().openFolder (folder);
}

void PresetManager::ComboBoxAttachment::showFactoryFolder()
{
    const auto folder = presetManager->getFactoryPresetFolder();
    if (! folder.isDirectory())
        folder.createDirectory();
    if (folder.isDirectory())
        vornel::platform::desktop().openFolder (folder);
}

void PresetManager::ComboBoxAttachment::chooseUserFolder()
{
    comboBox->hidePopup();
    openChooser ({ "Select the folder for your user presets", presetManager->getUserPresetFolder(), {},
                   juce::FileBrowserComponent::canSelectDirectories },
                 [this] (const juce::File& chosen)
                 {
                     if (! chosen.isDirectory())
                         return;
                     // Stored before the rescan, since the user folder is looked up through this
                     // setting.
                     if (auto* settings = presetManager->getProcessor().settings)
                         if (auto* userSettings = settings->getUserSettings())
                             userSettings->setValue ("userPresetFolder", chosen.getFullPathName());
                     presetManager->rescan();
                 });
}

void PresetManager::ComboBoxAttachment::rescan()
{
    // The manager tells its listeners when done, so the menu is rebuilt through presetListChanged
    // and not here.
    presetManager->rescan();
}
