/*
 * Keeps a user tree and a factory tree of preset files and loads, saves and steps through them for
 * one processor. A scan fills each tree within a budget, and sorting then fixes the flat index:
 * user presets before factory ones, and in each folder its own files before its subfolders. The
 * current preset is a path held by the processor, and its index is searched for when asked. The
 * processor points back to the manager under presetManagerLock, through which it can have the
 * listeners told of a new current preset.
 */
#include "shared/presets/PresetManager.h"

#include "shared/platform/FileAccess.h"
#include "shared/platform/Folders.h"
#include "shared/presets/HostState.h"

#include <algorithm>

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
#endif

//==============================================================================
juce::File PresetManager::Processor::getCurrentPresetPath() const
{
    // The path is copied while the lock is held, so a caller never sees one that is half replaced.
    const juce::SpinLock::ScopedLockType lock (presetPathLock);
    return currentPresetPath;
}

void PresetManager::Processor::setCurrentPresetPath (const juce::File& file)
{
    const juce::SpinLock::ScopedLockType lock (presetPathLock);
    currentPresetPath = file;
}

//==============================================================================
// Which directory a path leads to after links: a link that leads back to a parent is a cycle.
struct PresetFolder::Identity
{
#if JUCE_WINDOWS
    juce::String path;
    bool operator== (const Identity& other) const { return path.equalsIgnoreCase (other.path); }
    static bool of (const juce::File& dir, Identity& result)
    {
        result.path = dir.getLinkedTarget().getFullPathName();
        return true;
    }
#else
    // Inode numbers are unique within one device, so both are needed to tell two directories
    // apart.
    dev_t device = 0;
    ino_t inode = 0;
    bool operator== (const Identity& other) const { return device == other.device && inode == other.inode; }
    static bool of (const juce::File& dir, Identity& result)
    {
        struct stat info;
        // stat follows links, so a link and the directory it leads to give the same pair. It fails
        // for a dangling link, which the scan then skips.
        if (::stat (dir.getFullPathName().toRawUTF8(), &info) != 0)
            return false;
        result.device = info.st_dev;
        result.inode = info.st_ino;
        return true;
    }
#endif
};

PresetFolder::PresetFolder (PresetManager* ownerToAsk, const juce::File& directory)
    : owner (ownerToAsk), folder (directory)
{
}

// The owner stays as it was: rescan() and sort() assign between nodes of the same owner.
PresetFolder& PresetFolder::operator= (PresetFolder&& other) noexcept
{
    folder = std::move (other.folder);
    presets = std::move (other.presets);
    subFolders = std::move (other.subFolders);
    return *this;
}

void PresetFolder::clear()
{
    presets.clear();
    subFolders.clear();
}

// One budget is passed by reference through a whole tree, so its limits hold for all folders
// together and not for each.
struct PresetFolder::ScanBudget
{
    int entriesLeft = maxScanEntries;
    juce::uint32 deadline = juce::Time::getMillisecondCounter() + (juce::uint32) maxScanMilliseconds;
    int depth = 0;

    // Each call uses up one entry, so call it once per directory entry. With a limit of 2, two
    // calls pass and the third reports the budget spent.
    bool spent()
    {
        return --entriesLeft < 0 || juce::Time::getMillisecondCounter() > deadline;
    }
};

// The root's own identity goes in first, so that a link below it leading back to the root is
// recognised as a cycle.
void PresetFolder::scan()
{
    std::vector<Identity> parents;
    Identity self;
    if (Identity::of (folder, self))
        parents.push_back (self);
    ScanBudget budget;
    scan (parents, budget);
}

// Appends to the lists without clearing them, so it expects a fresh node, as rescan() provides.
// The parents vector holds the path from the root down to this folder.
void PresetFolder::scan (std::vector<Identity>& parents, ScanBudget& budget)
{
    if (! folder.isDirectory())
        return;

    const auto presetExtension = owner != nullptr ? owner->getPresetExtension() : juce::String (".xml");
    const auto legacyExtension = owner != nullptr ? owner->getLegacyPresetExtension() : juce::String (".vqx");
    const bool ignoreCase = ! juce::File::areFileNamesCaseSensitive();
    std::vector<juce::File> legacy, directories;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
    {
        // This ends the listing but keeps what was found. Subfolders already collected still
        // become nodes, whose own listings stop at their first entry.
        if (budget.spent())
            break;
        const auto file = entry.getFile();
        // Directories are tested first, so a folder named like "x.xml" is never taken for a
        // preset.
        if (entry.isDirectory())
            directories.push_back (file);
        else if (file.getFileName().matchesWildcard ("*" + presetExtension, ignoreCase) && vornel::files::isRegularFile (file))
            presets.push_back (file);
        else if (file.getFileName().matchesWildcard ("*" + legacyExtension, ignoreCase) && vornel::files::isRegularFile (file))
            legacy.push_back (file);
    }
    // Legacy files go last. The sort is stable and ignores extensions, so an XML preset stays
    // ahead of a legacy one of the same name.
    presets.insert (presets.end(), legacy.begin(), legacy.end());

    // At the depth limit a folder keeps its own presets, but its subfolders are left out.
    if (budget.depth >= maxScanDepth)
        return;
    for (const auto& dir : directories)
    {
        // A folder that is already one of this node's parents is reached through a link: a cycle.
        Identity identity;
        if (! Identity::of (dir, identity) || std::find (parents.begin(), parents.end(), identity) != parents.end())
            continue;

        PresetFolder child (owner, dir);
        // The push and pop must stay paired around the recursion. Because siblings are not
        // remembered, a folder linked from two places is listed in both; just true cycles are
        // dropped.
        parents.push_back (identity);
        ++budget.depth;
        child.scan (parents, budget);
        --budget.depth;
        parents.pop_back();
        subFolders.push_back (std::move (child));
    }
}

// Flat indices follow this order, so an index obtained before a rescan may name another file
// afterwards.
void PresetFolder::sort()
{
    std::stable_sort (presets.begin(), presets.end(), [] (const juce::File& a, const juce::File& b)
    {
        return a.getFileNameWithoutExtension().compare (b.getFileNameWithoutExtension()) < 0;
    });
    std::stable_sort (subFolders.begin(), subFolders.end(), [] (const PresetFolder& a, const PresetFolder& b)
    {
        return a.folder.getFileNameWithoutExtension().compare (b.folder.getFileNameWithoutExtension()) < 0;
    });
    for (auto& sub : subFolders)
        sub.sort();
}

// With three files here and two in the first subfolder, the first file of the second subfolder has
// index 3 + 2 + 0 = 5. Returns -1 when the file is not in the tree.
int PresetFolder::indexOf (const juce::File& file) const
{
    for (size_t i = 0; i < presets.size(); ++i)
        if (presets[i] == file)
            return (int) i;

    int offset = (int) presets.size();
    for (const auto& sub : subFolders)
    {
        const int found = sub.indexOf (file);
        if (found != -1)
            return offset + found;
        offset += sub.countPresets();
    }
    return -1;
}

// Walks the whole subtree on each call; nothing is cached.
int PresetFolder::countPresets() const
{
    int count = (int) presets.size();
    for (const auto& sub : subFolders)
        count += sub.countPresets();
    return count;
}

// The inverse of indexOf(), so both must walk in the same order. With three files here and two in
// the first subfolder, index 4 leaves 1 and gives that subfolder's second file. An index outside
// the tree gives an empty File.
juce::File PresetFolder::getPreset (int flatIndex) const
{
    if (flatIndex < 0)
        return {};
    if (flatIndex < (int) presets.size())
        return presets[(size_t) flatIndex];

    int remaining = flatIndex - (int) presets.size();
    for (const auto& sub : subFolders)
    {
        const int count = sub.countPresets();
        if (remaining < count)
            return sub.getPreset (remaining);
        remaining -= count;
    }
    return {};
}

//==============================================================================
PresetManager::PresetManager (Processor& processorToManage)
    : processor (&processorToManage),
      userPresets (this, getUserPresetFolder()),
      factoryPresets (this, getFactoryPresetFolder())
{
    // The lists are filled before the processor learns of this manager, so a notification from it
    // never meets half-built trees. No listener can be registered yet, so this rescan notifies
    // nobody.
    rescan();
    const juce::ScopedLock lock (processor->presetManagerLock);
    processor->presetManager = this;
}

PresetManager::~PresetManager()
{
    const juce::ScopedLock lock (processor->presetManagerLock);
    // Another manager may have registered since; its pointer must not be cleared.
    if (processor->presetManager == this)
        processor->presetManager = nullptr;
}

void PresetManager::Processor::notifyPresetManagerOfCurrentPreset()
{
    // Held through the callbacks, so the destructor, which takes the same lock, cannot finish
    // while listeners are being told.
    const juce::ScopedLock lock (presetManagerLock);
    if (presetManager != nullptr)
        presetManager->notifyCurrentPresetChanged();
}

juce::File PresetManager::getUserPresetFolder (SettingsStore* settings, const juce::String& productTitle)
{
    if (settings != nullptr)
    {
        if (auto* userSettings = settings->getUserSettings())
        {
            const auto stored = userSettings->getValue ("userPresetFolder", {});
            // An empty or relative setting falls through to the default folder.
            if (stored.startsWithChar ('/') || stored.startsWithChar ('~'))
                return juce::File (juce::File::createLegalPathName (stored));
        }
    }
    return vornel::folders::defaultUserPresetFolder (productTitle);
}

juce::File PresetManager::getFactoryPresetFolder (const juce::String& productTitle)
{
    return vornel::folders::factoryPresetFolder (productTitle);
}

juce::File PresetManager::getUserPresetFolder() const
{
    return getUserPresetFolder (processor->settings, processor->getProductTitle());
}

juce::File PresetManager::getFactoryPresetFolder() const
{
    return getFactoryPresetFolder (processor->getProductTitle());
}

void PresetManager::rescan()
{
    // Folders are looked up again so that a changed setting takes effect, and the new nodes start
    // empty because scan() appends. Sorting comes before the notification, since listeners may ask
    // for presets by index.
    userPresets = PresetFolder (this, getUserPresetFolder());
    factoryPresets = PresetFolder (this, getFactoryPresetFolder());
    userPresets.scan();
    factoryPresets.scan();
    userPresets.sort();
    factoryPresets.sort();
    notifyPresetListChanged();
}

bool PresetManager::loadPreset()
{
    return loadFrom (processor->getCurrentPresetPath());
}

// Leaves the current preset path alone; loadPresetFile() sets it after success. Text that parses
// as XML is accepted or refused here for good, and the legacy reader gets just what did not parse.
bool PresetManager::loadFrom (const juce::File& file)
{
    if (! vornel::files::isRegularFile (file))
        return false;

    if (auto xml = vornel::state::parseXmlFileSafely (file))
    {
        // Without "presetName" this is XML, not a legacy stream: reading it as one would zero
        // every parameter. Another product's state would make this one's session unreadable.
        if (! xml->hasAttribute ("presetName") || ! xml->getTagName().equalsIgnoreCase (processor->getStateType()))
            return false;
        auto tree = vornel::state::treeFromXml (*xml);
        if (! tree.isValid())
            return false;
        // The name stored in the file gives way to its actual path, so a moved or renamed preset
        // still reports where it was loaded from.
        tree.setProperty ("presetName", file.getFullPathName(), nullptr);
        processor->setPresetState (tree);
        return true;
    }

    // Marked text that was refused is no legacy stream: read as one, UTF-16 would give every
    // parameter a value made of character codes.
    if (vornel::state::startsWithByteOrderMark (file))
        return false;
    return processor->loadLegacyPreset (file);
}

// The path changes after a successful load, so a refused file leaves the previous preset current.
bool PresetManager::loadPresetFile (const juce::File& file)
{
    if (! loadFrom (file))
        return false;
    setCurrentPreset (file);
    return true;
}

juce::File PresetManager::loadAdjacentPreset (int step)
{
    const int total = getNumPresets();
    const int current = getCurrentPresetIndex();
    // Without a current preset the start lies just outside the list, so that stepping forward by
    // one reaches index 0 and stepping back by one reaches the last.
    int index = current < 0 ? (step < 0 ? total : -1) : current;
    for (int tried = 0; tried < total; ++tried)
    {
        // The added total makes a negative remainder positive: with five presets, index 0 and step
        // -1 give (-1 + 5) % 5 = 4. An empty list never enters the loop, so there is no division
        // by zero. Files that fail to load are passed over.
        index = ((index + step) % total + total) % total;
        const auto file = getPresetAt (index);
        if (loadPresetFile (file))
            return file;
    }
    return {};
}

bool PresetManager::holdsLoadablePreset (const juce::File& file) const
{
    if (! vornel::files::isRegularFile (file))
        return false;
    // A legacy file is accepted by its extension, without its contents being read.
    if (file.hasFileExtension (getLegacyPresetExtension()))
        return true;
    const auto xml = vornel::state::parseXmlFileSafely (file);
    // These are the conditions loadFrom() sets, so a change to one belongs in the other.
    return xml != nullptr && xml->hasAttribute ("presetName") && xml->getTagName().equalsIgnoreCase (processor->getStateType());
}

// Setting the same path again notifies nobody.
void PresetManager::setCurrentPreset (const juce::File& file)
{
    if (processor->getCurrentPresetPath() == file)
        return;
    processor->setCurrentPresetPath (file);
    notifyCurrentPresetChanged();
}

// Never creates a preset: the check needs an existing file, so one deleted since loading gives
// false.
bool PresetManager::saveCurrentPreset()
{
    const auto file = processor->getCurrentPresetPath();
    if (! isOverwritablePreset (file))
        return false;
    return writePresetFile (processor->copyState(), file);
}

bool PresetManager::savePresetAs (const juce::File& file)
{
    if (file.getFileName().isEmpty())
        return false;

    auto state = processor->copyState();
    // Blanked but not removed: loadFrom() refuses XML without this attribute and fills in the path
    // itself.
    state.setProperty ("presetName", juce::String(), nullptr);
    if (! writePresetFile (state, file))
        return false;

    // rescan() comes last so that the new file is in the lists and listeners told of them already
    // find the new path and name in place.
    setCurrentPreset (file);
    processor->setPresetName (file.getFullPathName());
    rescan();
    return true;
}

bool PresetManager::writePresetFile (const juce::ValueTree& state, const juce::File& file)
{
    const auto xml = state.createXml();
    if (xml == nullptr || file.getFileName().isEmpty() || file.isDirectory())
        return false;

    // The text is completed in memory before the file is touched, so a failure here leaves an
    // existing preset as it was. It is written as UTF-8 without a byte-order mark.
    juce::MemoryOutputStream text;
    if (! text.writeText (xml->toString(), false, false, "\r\n"))
        return false;
    return vornel::files::replaceWithData (file, text.getData(), text.getDataSize());
}

bool PresetManager::isInFactoryFolder (const juce::File& file) const
{
    return file.isAChildOf (getFactoryPresetFolder());
}

// The extension and folder tests come first because they need no reading, while
// holdsLoadablePreset() may parse the whole file.
bool PresetManager::isOverwritablePreset (const juce::File& file) const
{
    if (! file.hasFileExtension (getPresetExtension()) && ! file.hasFileExtension (getLegacyPresetExtension()))
        return false;
    if (! file.isAChildOf (getUserPresetFolder()) && ! file.isAChildOf (getFactoryPresetFolder()))
        return false;
    return holdsLoadablePreset (file);
}

int PresetManager::getNumPresets() const
{
    return userPresets.countPresets() + factoryPresets.countPresets();
}

// With three user presets, index 4 is the factory tree's index 1. An index past both trees gives
// an empty File.
juce::File PresetManager::getPresetAt (int flatIndex) const
{
    if (flatIndex < 0)
        return {};
    const int userCount = userPresets.countPresets();
    return flatIndex < userCount ? userPresets.getPreset (flatIndex) : factoryPresets.getPreset (flatIndex - userCount);
}

int PresetManager::indexOfPreset (const juce::File& file) const
{
    // An empty File means there is no current preset.
    if (file == juce::File())
        return -1;
    const int inUser = userPresets.indexOf (file);
    if (inUser != -1)
        return inUser;
    const int inFactory = factoryPresets.indexOf (file);
    return inFactory != -1 ? userPresets.countPresets() + inFactory : -1;
}

int PresetManager::getCurrentPresetIndex() const
{
    return indexOfPreset (processor->getCurrentPresetPath());
}

// Listeners are kept as raw pointers, so each must be removed before it is destroyed. One added
// twice is called twice.
void PresetManager::addListener (Listener* listener)
{
    const juce::ScopedLock lock (processor->presetManagerLock);
    listeners.push_back (listener);
}

void PresetManager::removeListener (Listener* listener)
{
    const juce::ScopedLock lock (processor->presetManagerLock);
    // Removes every entry for this listener; an unknown one changes nothing.
    listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
}

void PresetManager::notifyPresetListChanged()
{
    // Runs on the caller's thread. A callback must not add or remove listeners, as that would
    // invalidate this loop's iterators.
    for (auto* listener : listeners)
        listener->presetListChanged();
}

void PresetManager::notifyCurrentPresetChanged()
{
    for (auto* listener : listeners)
        listener->currentPresetChanged();
}
