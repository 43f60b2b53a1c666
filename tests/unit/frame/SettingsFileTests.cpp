#include "plugins/chorus/ChorusProcessor.h"
#include "shared/platform/FileAccess.h"
#include "shared/presets/SettingsStore.h"
#include "support/TestFolders.h"
#include "unit/editor/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
const juce::String title ("Vornel Chorus");

juce::File settingsFile() { return testing_support::settingsFile (title); }

juce::File makeFolderFor (const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    return file;
}

void writeSettings (const juce::MemoryBlock& bytes)
{
    // JUCE deletes a file that is replaced with no bytes.
    ASSERT_TRUE (bytes.isEmpty() ? makeFolderFor (settingsFile()).create().wasOk()
                                 : makeFolderFor (settingsFile()).replaceWithData (bytes.getData(), bytes.getSize()));
}

juce::MemoryBlock bytesOf (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

// What a later JUCE reader (or an older build) reads from the settings file.
juce::StringPairArray storedEntries (const juce::File& file = settingsFile())
{
    juce::MemoryBlock data;
    juce::StringPairArray values (false);
    EXPECT_TRUE (file.loadFileAsData (data)) << file.getFullPathName();
    EXPECT_TRUE (SettingsFile::readEntries (data, values)) << file.getFullPathName();
    return values;
}

// A used machine's settings: initialized, a MIDI map with two learned controllers, a user
// preset folder and the editor's size.
juce::StringPairArray usedSettings()
{
    juce::StringPairArray values (false);
    values.set ("initialized", "1");
    for (int slot = 0; slot < 7; ++slot)
        values.set (juce::String (slot), slot == 1 ? "7" : slot == 4 ? "21" : "-1");
    values.set ("userPresetFolder", "/home/someone/Sounds/My Chorus Presets");
    values.set ("Scale", "0.75");
    return values;
}

int slotOf (VornelChorusAudioProcessor& p, int slot)
{
    return p.midiLearnControllers[(size_t) slot].load();
}

int filesIn (const juce::File& folder)
{
    return folder.getNumberOfChildFiles (juce::File::findFiles);
}
} // namespace

class SettingsFiles : public testing_support::FreshFolders
{
};

// Files that JUCE's own reader hangs, crashes or runs out of memory on, or reads in quadratic
// time: each is kept aside, the instance starts as on a first run, and the next finds a sound file.
TEST_F (SettingsFiles, HostileFilesAreKeptAsideAndTheInstanceStarts)
{
    juce::String nested ("<PROPERTIES>");
    for (int i = 0; i < 4000; ++i)
        nested << "<a>";
    std::string many ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n");
    for (int i = 0; many.size() < 2800000; ++i)
        many += "  <VALUE name=\"key" + std::to_string (i) + "\" val=\"" + std::to_string (i) + "\"/>\n";
    many += "</PROPERTIES>\n";
    const unsigned char brokenUtf16[] = { 0xff, 0xfe, '<', 0, 0x00, 0xd8, 'P', 0 };

    const struct
    {
        const char* what;
        juce::MemoryBlock bytes;
    } cases[] = {
        { "a processing instruction inside the root", bytesOf ("<PROPERTIES><?a?>x</PROPERTIES>") },
        { "4000 nested elements", bytesOf (nested) },
        { "a document type naming a device", bytesOf ("<!DOCTYPE PROPERTIES SYSTEM \"/dev/zero\"><PROPERTIES/>") },
        { "2.8 MB of entries", juce::MemoryBlock (many.data(), many.size()) },
        { "UTF-16 with a broken pair", juce::MemoryBlock (brokenUtf16, sizeof (brokenUtf16)) },
        { "empty", juce::MemoryBlock() },
        { "another document", bytesOf ("<ChorusParams presetName=\"\"/>") },
    };
    for (const auto& c : cases)
    {
        testing_support::resetFolderRoots();
        writeSettings (c.bytes);
        {
            VornelChorusAudioProcessor p;
            EXPECT_EQ (slotOf (p, 0), PluginFrame::midiLearnNone) << c.what;
        }
        const auto aside = settingsFile().getSiblingFile (title + " (damaged).settings");
        juce::MemoryBlock kept;
        EXPECT_TRUE (aside.loadFileAsData (kept)) << c.what;
        // MemoryBlock's own comparison hands memcmp a null pointer for empty blocks.
        EXPECT_EQ (kept.toBase64Encoding(), c.bytes.toBase64Encoding()) << c.what;

        const auto stored = storedEntries();
        EXPECT_EQ (stored["initialized"], juce::String ("1")) << c.what;
        EXPECT_EQ (stored[SettingsFile::damagedFileKey], aside.getFullPathName()) << c.what;

        VornelChorusAudioProcessor again;
        EXPECT_EQ (filesIn (settingsFile().getParentDirectory()), 2) << c.what << ": nothing more kept aside";
    }
}

// Every single-bit flip of a used settings file: at most the entry the flip lands in is lost
// or changed (a flipped name can also hide one other entry), and the rest is read.
TEST_F (SettingsFiles, EverySingleBitFlipKeepsTheEntriesItDidNotHit)
{
    const auto original = usedSettings();
    const auto text = SettingsFile::textOf (original);
    const auto bytes = bytesOf (text);
    for (size_t bit = 0; bit < bytes.getSize() * 8; ++bit)
    {
        auto flipped = bytes;
        static_cast<unsigned char*> (flipped.getData())[bit / 8] ^= (unsigned char) (1u << (bit % 8));
        juce::StringPairArray read (false);
        SettingsFile::readEntries (flipped, read);
        int kept = 0;
        for (int i = 0; i < original.size(); ++i)
            kept += read.containsKey (original.getAllKeys()[i]) && read[original.getAllKeys()[i]] == original.getAllValues()[i];
        EXPECT_GE (kept, original.size() - 2) << "bit " << bit;
    }
}

// A flip in the root tag, through the processor: the map and the folder survive, the user is
// told once, by the first editor that opens.
TEST_F (SettingsFiles, ADamagedFileKeepsTheMapAndFolderAndTellsTheUserOnce)
{
    auto text = SettingsFile::textOf (usedSettings());
    text = text.replace ("<PROPERTIES>", "<PROPERTIEW>");
    writeSettings (bytesOf (text));

    editor_test::AnsweringDesktop desktop;
    vornel::platform::setDesktop (&desktop);
    {
        VornelChorusAudioProcessor p;
        EXPECT_EQ (slotOf (p, 1), 7);
        EXPECT_EQ (slotOf (p, 4), 21);
        EXPECT_EQ (PresetManager::getUserPresetFolder (&p.applicationProperties, title),
                   juce::File ("/home/someone/Sounds/My Chorus Presets"));
        for (int open = 0; open < 2; ++open)
        {
            VornelChorusAudioProcessorEditor editor (p);
            editor_test::pumpMessages();
        }
    }
    {
        VornelChorusAudioProcessor p;
        VornelChorusAudioProcessorEditor editor (p);
        editor_test::pumpMessages();
        EXPECT_EQ (slotOf (p, 1), 7);
    }
    vornel::platform::setDesktop (nullptr);
    ASSERT_EQ (desktop.errors.size(), 1u);
    EXPECT_TRUE (desktop.errors[0].startsWith ("Settings file damaged"));
    EXPECT_TRUE (desktop.errors[0].contains (title + " (damaged).settings"));
    EXPECT_FALSE (storedEntries().containsKey (SettingsFile::damagedFileKey));
    EXPECT_EQ (storedEntries()["1"], "7");
}

// Two instances that read the file at the same time: each save writes its own changes onto the
// file as the other left it, in either order.
TEST_F (SettingsFiles, TwoInstancesKeepEachOthersChanges)
{
    for (bool sizeFirst : { true, false })
    {
        testing_support::resetFolderRoots();
        writeSettings (bytesOf (SettingsFile::textOf (usedSettings())));
        auto resizing = std::make_unique<VornelChorusAudioProcessor>();
        auto learning = std::make_unique<VornelChorusAudioProcessor>();

        resizing->applicationProperties.getUserSettings()->setValue ("Scale", 0.5);
        learning->setMidiLearnSlot (0, PluginFrame::midiLearnLearning);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 12, 100), 0);
        learning->handleMidiLearn (midi);
        learning->applicationProperties.getUserSettings()->setValue ("Show Tooltips", 1);

        if (sizeFirst)
        {
            resizing.reset();
            learning.reset();
        }
        else
        {
            learning.reset();
            resizing.reset();
        }
        const auto stored = storedEntries();
        EXPECT_EQ (stored["Scale"], "0.5") << sizeFirst;
        EXPECT_EQ (stored["0"], "12") << sizeFirst;
        EXPECT_EQ (stored["1"], "7") << sizeFirst;
        EXPECT_EQ (stored["Show Tooltips"], "1") << sizeFirst;
        EXPECT_EQ (stored["userPresetFolder"], "/home/someone/Sounds/My Chorus Presets") << sizeFirst;
    }
}

// Keys are compared as written: a changed key is saved even when the file holds one that differs
// only in case.
TEST_F (SettingsFiles, KeysDifferingOnlyInCaseAreTwoKeys)
{
    juce::StringPairArray values (false);
    values.set ("initiaLized", "1");
    writeSettings (bytesOf (SettingsFile::textOf (values)));
    {
        VornelChorusAudioProcessor p;
    }
    const auto stored = storedEntries();
    EXPECT_EQ (stored["initialized"], juce::String ("1"));
    EXPECT_EQ (stored["initiaLized"], juce::String ("1"));
}

// A settings or preset file that is a link (a sync folder, a dotfiles repository) stays a link:
// the save goes to the file it names.
TEST_F (SettingsFiles, LinkedFilesAreWrittenThroughTheLink)
{
    const auto elsewhere = testing_support::testRoot().getChildFile ("synced").getChildFile (juce::String (juce::Random::getSystemRandom().nextInt()));
    const auto realSettings = makeFolderFor (elsewhere.getChildFile ("chorus.settings"));
    ASSERT_TRUE (realSettings.replaceWithText (SettingsFile::textOf (usedSettings())));
    const auto middle = elsewhere.getChildFile ("link-to-settings");
    ASSERT_TRUE (realSettings.createSymbolicLink (middle, true));
    ASSERT_TRUE (middle.createSymbolicLink (makeFolderFor (settingsFile()), true));
    {
        VornelChorusAudioProcessor p;
        EXPECT_EQ (slotOf (p, 1), 7);
        p.applicationProperties.getUserSettings()->setValue ("Scale", 1.0);
    }
    EXPECT_TRUE (settingsFile().isSymbolicLink());
    EXPECT_TRUE (middle.isSymbolicLink());
    EXPECT_EQ (storedEntries (realSettings)["Scale"], "1.0");

    const auto realPreset = makeFolderFor (elsewhere.getChildFile ("Warm.xml"));
    ASSERT_TRUE (realPreset.replaceWithText ("old"));
    const auto linkedPreset = makeFolderFor (vornel::folders::defaultUserPresetFolder (title).getChildFile ("Warm.xml"));
    ASSERT_TRUE (realPreset.createSymbolicLink (linkedPreset, true));
    VornelChorusAudioProcessor p;
    ASSERT_TRUE (PresetManager::writePresetFile (p.copyState(), linkedPreset));
    EXPECT_TRUE (linkedPreset.isSymbolicLink());
    EXPECT_TRUE (realPreset.loadFileAsString().contains ("ChorusParams"));

    // A link that leads to itself is no file to write.
    const auto loop = elsewhere.getChildFile ("loop.xml");
    ASSERT_TRUE (loop.createSymbolicLink (loop, true));
    EXPECT_FALSE (PresetManager::writePresetFile (p.copyState(), loop));
}

// Devices and pipes report a size of 0 and never end (or never start): only regular files are
// read, and the cap counts the bytes read.
TEST_F (SettingsFiles, DevicesAndPipesAreNotRead)
{
    const auto pipe = testing_support::testRoot().getChildFile ("pipe-" + juce::String (juce::Random::getSystemRandom().nextInt()));
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    juce::MemoryBlock data;
    EXPECT_FALSE (vornel::files::readRegularFile (juce::File ("/dev/zero"), 1 << 20, data));
    EXPECT_FALSE (vornel::files::readRegularFile (pipe, 1 << 20, data));
    EXPECT_FALSE (vornel::files::readRegularFile (testing_support::testRoot(), 1 << 20, data));

    const auto small = testing_support::testRoot().getChildFile ("small.bin");
    ASSERT_TRUE (small.replaceWithText ("12345"));
    EXPECT_FALSE (vornel::files::readRegularFile (small, 4, data));
    EXPECT_TRUE (vornel::files::readRegularFile (small, 5, data));
    EXPECT_EQ (data.getSize(), 5u);

    const struct
    {
        const char* what;
        std::function<void()> arrange;
    } cases[] = {
        { "the settings file is a link to a device", [] { ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (makeFolderFor (settingsFile()), true)); } },
        { "the settings file is a pipe", [] { ASSERT_EQ (::mkfifo (makeFolderFor (settingsFile()).getFullPathName().toRawUTF8(), 0600), 0); } },
        { "the default preset is a device", []
          {
              juce::StringPairArray values (false);
              values.set ("initialized", "1");
              values.set ("defaultPreset", "/dev/zero");
              writeSettings (bytesOf (SettingsFile::textOf (values)));
          } },
        { "the factory New Sound.xml is a pipe", []
          {
              const auto newSound = makeFolderFor (vornel::folders::factoryPresetFolder (title).getChildFile ("New Sound.xml"));
              ASSERT_EQ (::mkfifo (newSound.getFullPathName().toRawUTF8(), 0600), 0);
          } },
    };
    for (const auto& c : cases)
    {
        testing_support::resetFolderRoots();
        c.arrange();
        VornelChorusAudioProcessor p;
        EXPECT_EQ (p.getCurrentPresetPath(), juce::File()) << c.what;
        EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("Mix")->load(), 50.0f) << c.what;
    }

    // A pipe among the presets is neither listed nor loaded.
    testing_support::resetFolderRoots();
    const auto userPipe = makeFolderFor (vornel::folders::defaultUserPresetFolder (title).getChildFile ("Pipe.xml"));
    ASSERT_EQ (::mkfifo (userPipe.getFullPathName().toRawUTF8(), 0600), 0);
    VornelChorusAudioProcessor p;
    PresetManager manager (p);
    EXPECT_EQ (manager.getNumPresets(), 0);
    EXPECT_FALSE (manager.loadPresetFile (userPipe));
    EXPECT_EQ (p.getCurrentPresetPath(), juce::File());
}

// The LV2 wrapper starts listening to the processor after construction: a default preset
// applied there is announced when the plug-in is prepared, so the host shows what plays.
TEST_F (SettingsFiles, ADefaultPresetIsAnnouncedToAnLv2Host)
{
    auto preset = VornelChorusAudioProcessor().copyState();
    preset.setProperty ("presetName", "", nullptr);
    preset.getChildWithProperty ("id", "Mix").setProperty ("value", 20.0, nullptr);
    preset.getChildWithProperty ("id", "Depth").setProperty ("value", 90.0, nullptr);
    ASSERT_TRUE (PresetManager::writePresetFile (preset, makeFolderFor (vornel::folders::factoryPresetFolder (title).getChildFile ("New Sound.xml"))));

    struct Heard : juce::AudioProcessorListener
    {
        std::map<int, float> values;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { values[index] = value; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    };
    for (auto wrapper : { juce::AudioProcessor::wrapperType_LV2, juce::AudioProcessor::wrapperType_VST3 })
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (wrapper);
        VornelChorusAudioProcessor p;
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        Heard heard;
        p.addListener (&heard);
        p.prepareToPlay (48000.0, 256);
        p.removeListener (&heard);

        std::map<int, float> expected;
        if (wrapper == juce::AudioProcessor::wrapperType_LV2)
            for (auto* parameter : p.getParameters())
                if (parameter->getValue() != parameter->getDefaultValue())
                    expected[parameter->getParameterIndex()] = parameter->getValue();
        EXPECT_EQ (heard.values, expected) << (int) wrapper;
        EXPECT_EQ (expected.size(), wrapper == juce::AudioProcessor::wrapperType_LV2 ? 2u : 0u);
    }
}
