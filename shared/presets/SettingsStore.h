#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

// A product's settings file: JUCE's properties XML, read as outside input. It goes through the
// same checks as every other XML from outside; a damaged file is kept beside the new one under
// another name, with what could still be read taken from it. A save writes only what this
// instance changed, onto the file as it is on disk at that moment, so instances of one product
// do not undo each other's changes; a link is written through to its target.
class SettingsFile : public juce::PropertySet,
                     private juce::Timer
{
public:
    // Reads the file at once; a change is saved millisecondsBeforeSaving later (at once for 0,
    // never for a negative value) and when the store is destroyed.
    SettingsFile (const juce::File& file, int millisecondsBeforeSaving);
    ~SettingsFile() override;

    const juce::File& getFile() const noexcept { return file; }

    // Writes this instance's changes, if it has any; false when the write failed.
    bool saveIfNeeded();
    bool needsToBeSaved() const;

    // The key under which the path of a kept-aside damaged file waits until an editor has told
    // the user about it (and removes the key).
    static constexpr const char* damagedFileKey = "damagedSettingsFile";

    // Where a damaged settings file goes: beside it, never over an earlier one.
    static juce::File placeForDamaged (const juce::File& damaged);

    // The entries of a settings file's bytes; false when the bytes are not a sound settings file,
    // in which case values holds what could still be read from them, entry by entry.
    static bool readEntries (const juce::MemoryBlock& data, juce::StringPairArray& values);

    // The text of a settings file holding the entries, as JUCE writes it.
    static juce::String textOf (const juce::StringPairArray& values);

protected:
    void propertyChanged() override;

private:
    enum class DiskState { missing, sound, damaged };

    void timerCallback() override;
    // Reads the file as it is now; a damaged one is moved aside and noted in the values.
    DiskState readDisk (juce::StringPairArray& values);
    bool save();

    const juce::File file;
    const int saveDelayMs;
    // What the file held when this instance last read or wrote it: changes are counted from it.
    juce::StringPairArray onDisk { false };
    std::atomic<bool> changed { false };

    JUCE_DECLARE_NON_COPYABLE (SettingsFile)
};

// The store that owns a product's user settings file, set up from JUCE's options as
// juce::ApplicationProperties is (only the user settings are used).
class SettingsStore
{
public:
    SettingsStore() = default;

    void setStorageParameters (const juce::PropertiesFile::Options& newOptions);
    const juce::PropertiesFile::Options& getStorageParameters() const noexcept { return options; }

    // The user settings, read from disk on first use.
    SettingsFile* getUserSettings();

    bool saveIfNeeded();
    // Saves pending changes and closes the file; the next getUserSettings reads it again.
    void closeFiles();

private:
    juce::PropertiesFile::Options options;
    std::unique_ptr<SettingsFile> userSettings;
    juce::CriticalSection openLock;

    JUCE_DECLARE_NON_COPYABLE (SettingsStore)
};
