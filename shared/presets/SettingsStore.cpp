#include "shared/presets/SettingsStore.h"

#include "shared/platform/FileAccess.h"
#include "shared/presets/HostState.h"

#include <string>
#include <unordered_map>

namespace
{
const juce::String rootTag { "PROPERTIES" };
const juce::String entryTag { "VALUE" };

// Instances of one product in one process read and save one after the other: each reads what
// the one before wrote.
juce::CriticalSection& saveOrder()
{
    static juce::CriticalSection lock;
    return lock;
}

juce::StringPairArray entriesFrom (const std::unordered_map<juce::String, juce::String>& map)
{
    juce::StringPairArray values (false);
    values.addUnorderedMap (map);
    return values;
}

// The entries of a properties document as JUCE reads them: a VALUE's "val", or its first
// child element as single-line text.
bool readDocument (const juce::XmlElement& root, std::unordered_map<juce::String, juce::String>& entries)
{
    if (! root.hasTagName (rootTag))
        return false;
    for (auto* entry : root.getChildWithTagNameIterator (entryTag))
    {
        const auto name = entry->getStringAttribute ("name");
        if (name.isEmpty())
            continue;
        if (auto* child = entry->getFirstChildElement(); child != nullptr && ! child->isTextElement())
            entries[name] = child->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
        else
            entries[name] = entry->getStringAttribute ("val");
    }
    return true;
}

// A product keeps a few dozen settings. Fewer are taken from a damaged file than a sound one may
// hold, so that the file written from them is read again whole.
constexpr size_t maxSalvagedEntries = vornel::state::maxXmlTags / 2;

// What a damaged document still holds: each entry written as one empty element, read on its own.
void salvageEntries (const std::string& text, std::unordered_map<juce::String, juce::String>& entries)
{
    const std::string start = "<" + entryTag.toStdString();
    for (auto at = text.find (start); at != std::string::npos && entries.size() < maxSalvagedEntries;
         at = text.find (start, at + 1))
    {
        const auto end = text.find_first_of ("<>", at + 1);
        if (end == std::string::npos || text[end] != '>' || text[end - 1] != '/')
            continue;
        auto element = vornel::state::parseXmlSafely (text.data() + at, end + 1 - at);
        if (element == nullptr || ! element->hasTagName (entryTag) || ! element->hasAttribute ("val"))
            continue;
        const auto name = element->getStringAttribute ("name");
        if (name.isNotEmpty())
            entries[name] = element->getStringAttribute ("val");
    }
}
} // namespace

//==============================================================================
SettingsFile::SettingsFile (const juce::File& settingsFile, int millisecondsBeforeSaving)
    : juce::PropertySet (false), file (settingsFile), saveDelayMs (millisecondsBeforeSaving)
{
    // Instances constructed at once: one keeps a damaged file aside, the others read what it wrote.
    // The locks in save()'s order: the values' own, then the process-wide one.
    const juce::ScopedLock valuesLock (getLock());
    const juce::ScopedLock order (saveOrder());
    juce::StringPairArray values (false);
    const auto state = readDisk (values);
    getAllProperties() = values;
    if (state == DiskState::sound)
        onDisk = values;

    // A fresh file with what could be read, so the next instance finds no damage to report.
    if (state == DiskState::damaged)
    {
        changed = true;
        if (saveDelayMs >= 0)
            save();
    }
}

SettingsFile::~SettingsFile()
{
    stopTimer();
    saveIfNeeded();
}

juce::File SettingsFile::placeForDamaged (const juce::File& damaged)
{
    return damaged.getSiblingFile (damaged.getFileNameWithoutExtension() + " (damaged)" + damaged.getFileExtension())
        .getNonexistentSibling (true);
}

bool SettingsFile::readEntries (const juce::MemoryBlock& data, juce::StringPairArray& values)
{
    std::unordered_map<juce::String, juce::String> entries;
    std::string text;
    bool sound = false;
    if (vornel::state::xmlTextOf (data, text))
    {
        auto xml = vornel::state::parseXmlSafely (text.data(), text.size());
        sound = xml != nullptr && readDocument (*xml, entries);
        if (! sound)
        {
            entries.clear();
            salvageEntries (text, entries);
        }
    }
    values = entriesFrom (entries);
    return sound;
}

juce::String SettingsFile::textOf (const juce::StringPairArray& values)
{
    juce::XmlElement root (rootTag);
    for (int i = 0; i < values.size(); ++i)
    {
        auto* entry = root.createNewChildElement (entryTag);
        entry->setAttribute ("name", values.getAllKeys()[i]);
        entry->setAttribute ("val", values.getAllValues()[i]);
    }
    return root.toString();
}

SettingsFile::DiskState SettingsFile::readDisk (juce::StringPairArray& values)
{
    values.clear();
    if (! file.exists())
        return DiskState::missing;

    juce::MemoryBlock data;
    if (vornel::files::readRegularFile (file, vornel::state::maxXmlFileBytes, data) && readEntries (data, values))
        return DiskState::sound;

    // Kept under another name for the user to look at; what could be read goes on.
    const auto aside = placeForDamaged (file);
    values.set (damagedFileKey, file.moveFileTo (aside) ? aside.getFullPathName() : file.getFullPathName());
    return DiskState::damaged;
}

void SettingsFile::propertyChanged()
{
    changed = true;
    if (saveDelayMs == 0)
        save();
    else if (saveDelayMs > 0)
        startTimer (saveDelayMs);
}

void SettingsFile::timerCallback()
{
    stopTimer();
    saveIfNeeded();
}

bool SettingsFile::needsToBeSaved() const
{
    return changed;
}

bool SettingsFile::saveIfNeeded()
{
    return ! needsToBeSaved() || save();
}

bool SettingsFile::save()
{
    if (saveDelayMs < 0)
        return false;

    // The values' own lock first: a change holds it while it asks for a save.
    const juce::ScopedLock valuesLock (getLock());
    const juce::ScopedLock order (saveOrder());
    auto& mine = getAllProperties();

    juce::StringPairArray merged (false);
    readDisk (merged);
    for (int i = 0; i < mine.size(); ++i)
    {
        const auto& key = mine.getAllKeys()[i];
        const auto& value = mine.getAllValues()[i];
        if (! onDisk.containsKey (key) || onDisk[key] != value)
            merged.set (key, value);
    }
    for (const auto& key : onDisk.getAllKeys())
        if (! mine.containsKey (key))
            merged.remove (juce::StringRef (key));

    const auto target = vornel::files::followLinks (file);
    if (target != juce::File())
        target.getParentDirectory().createDirectory();
    const auto text = textOf (merged);
    if (! vornel::files::replaceWithData (file, text.toRawUTF8(), text.getNumBytesAsUTF8()))
        return false;

    // What the other instances wrote is this one's now too.
    onDisk = merged;
    mine = merged;
    changed = false;
    return true;
}

//==============================================================================
void SettingsStore::setStorageParameters (const juce::PropertiesFile::Options& newOptions)
{
    const juce::ScopedLock lock (openLock);
    options = newOptions;
    userSettings.reset();
}

SettingsFile* SettingsStore::getUserSettings()
{
    const juce::ScopedLock lock (openLock);
    if (userSettings == nullptr)
        userSettings = std::make_unique<SettingsFile> (options.getDefaultFile(),
                                                       options.doNotSave ? -1 : options.millisecondsBeforeSaving);
    return userSettings.get();
}

bool SettingsStore::saveIfNeeded()
{
    const juce::ScopedLock lock (openLock);
    return userSettings == nullptr || userSettings->saveIfNeeded();
}

void SettingsStore::closeFiles()
{
    const juce::ScopedLock lock (openLock);
    userSettings.reset();
}
