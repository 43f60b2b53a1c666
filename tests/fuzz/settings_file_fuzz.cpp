// The settings file on untrusted bytes, as a hostile disk, a sync tool or a hand edit leaves it.
// Every instance starts; a sound file is read as it stands; a damaged one is kept aside byte for
// byte, and what takes its place is a sound file that the next instance reads without damage.
//
// A longer run (new inputs go to the first folder, the seeds stay as they are):
//   mkdir -p /tmp/settings_file_corpus
//   ./settings_file_fuzz -max_total_time=3600 -timeout=10 /tmp/settings_file_corpus tests/fuzz/corpus/settings_file

#include "FuzzSupport.h"
#include "plugins/chorus/ChorusProcessor.h"
#include "shared/platform/Folders.h"
#include "shared/presets/SettingsStore.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <cstring>

namespace
{
const juce::String title ("Vornel Chorus");

struct Fixture
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    juce::File settings = vornel::folders::settingsFolder (title).getChildFile (title + ".settings");
};

Fixture& fixture()
{
    static Fixture* instance = new Fixture();
    return *instance;
}

void check (bool condition, const char* what)
{
    fuzz_support::check (condition, "settings_file_fuzz", what);
}

bool readsSound (const juce::File& file, juce::StringPairArray& values)
{
    juce::MemoryBlock data;
    return file.loadFileAsData (data) && SettingsFile::readEntries (data, values);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz_support::useTemporaryFolders ("settings-fuzz");
    fixture();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& f = fixture();
    const auto folder = f.settings.getParentDirectory();
    folder.deleteRecursively();
    folder.createDirectory();
    const juce::MemoryBlock input (data, size);
    // JUCE deletes a file replaced with no bytes.
    if (! (size == 0 ? f.settings.create().wasOk() : f.settings.replaceWithData (data, size)))
        return 0;

    juce::StringPairArray given (false);
    const bool sound = SettingsFile::readEntries (input, given);
    {
        // An instance on the file: its settings, MIDI map, default preset and preset folders.
        VornelChorusAudioProcessor processor;
        PresetManager manager (processor);
        auto* settings = processor.applicationProperties.getUserSettings();
        if (sound)
            for (int i = 0; i < given.size(); ++i)
                check (given.getAllKeys()[i] == "initialized" || settings->getValue (given.getAllKeys()[i]) == given.getAllValues()[i],
                       "a sound entry was not read");
    }

    const auto aside = f.settings.getSiblingFile (title + " (damaged).settings");
    if (! sound)
    {
        juce::MemoryBlock kept;
        // MemoryBlock's own comparison hands memcmp a null pointer for empty blocks.
        check (aside.loadFileAsData (kept) && kept.getSize() == size
                   && (size == 0 || std::memcmp (kept.getData(), data, size) == 0),
               "a damaged file was not kept as it was");
    }

    juce::StringPairArray written (false);
    check (readsSound (f.settings, written), "the file written is not sound");
    check (written["initialized"] == "1", "the file written lost \"initialized\"");

    // The next instance finds no damage.
    const int files = folder.getNumberOfChildFiles (juce::File::findFiles);
    {
        SettingsFile next (f.settings, -1);
        check (next.getValue (SettingsFile::damagedFileKey) == written[SettingsFile::damagedFileKey],
               "the written file was damaged again");
    }
    check (folder.getNumberOfChildFiles (juce::File::findFiles) == files, "a written file was kept aside");
    return 0;
}
