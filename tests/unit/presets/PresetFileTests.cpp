/*
 * Checks how chorus presets are written, loaded, saved and picked at start-up, using real files in
 * the test folders. Helpers build the input, either XML text or the binary stream of the legacy
 * format; a test then makes a processor, often with a PresetManager on it, and compares
 * parameters, engine values and the saved state. Loading goes through setCurrentPreset and then
 * loadPreset, which returns false for a refused file. The settings and the factory preset are read
 * while the processor is constructed, so tests about those must write their files first.
 */
#include "plugins/chorus/ChorusProcessor.h"
#include "shared/presets/PresetManager.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// The product name given here has to match the one the processor uses for its own folders. With
// another name the tests would write files the processor does not look at.
juce::File userFolder() { return testing_support::userPresetFolder ("Vornel Chorus"); }
juce::File factoryFolder() { return testing_support::factoryPresetFolder ("Vornel Chorus"); }

juce::File settingsFile() { return testing_support::settingsFile ("Vornel Chorus"); }

// The factory presets as they ship, beside this source tree.
juce::File shippedPresets()
{
    // VORNEL_SOURCE_DIR comes from the build and has to be an absolute path, as juce::File expects
    // one.
    return juce::File (VORNEL_SOURCE_DIR).getChildFile ("plugins/chorus/presets");
}

juce::File write (const juce::File& file, const juce::String& text)
{
    // The writers under test do not create parent folders, so the helper does it for the test's
    // input files.
    file.getParentDirectory().createDirectory();
    // The last three arguments ask for UTF-8 without a byte-order mark and leave line ends as they
    // are. JUCE's default would turn each "\n" into "\r\n", and the file would no longer hold the
    // text the test gave. The check is EXPECT because ASSERT can only be used in functions that
    // return void.
    EXPECT_TRUE (file.replaceWithText (text, false, false, nullptr)) << file.getFullPathName();
    return file;
}

juce::File writeBytes (const juce::File& file, const juce::MemoryBlock& data)
{
    file.getParentDirectory().createDirectory();
    EXPECT_TRUE (file.replaceWithData (data.getData(), data.getSize())) << file.getFullPathName();
    return file;
}

// Builds a legacy preset: four magic bytes, an int, two null-terminated strings, another int, then
// the values as 4-byte floats. The header takes 4 + 4 + 6 + 4 = 18 bytes, so a full set of seven
// values gives 46 bytes. The fifth value is Mix. Passing fewer than seven makes a stream that the
// loaders must refuse.
juce::MemoryBlock legacyStream (std::vector<float> values)
{
    juce::MemoryOutputStream out;
    out.write ("Kelv", 4);
    out.writeInt (1);
    // The length is explicit because the text holds nulls: "x" and "Old", each with its
    // terminator, make 6 bytes. Written as a plain C string it would end after the "x".
    out.write ("x\0Old\0", 6);
    out.writeInt (0);
    for (float v : values)
        out.writeFloat (v);
    return out.getMemoryBlock();
}

// Sets a parameter in its own units, such as 42 for Mix. The host call takes a normalised value
// from 0 to 1, hence the conversion. The id must name an existing parameter, as the pointer is
// used without a check.
void setPlain (VornelChorusAudioProcessor& p, const char* id, float plain)
{
    auto* parameter = p.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

// Reads the value in the parameter's own units, not normalised, so it compares directly with the
// numbers in a preset file. The same rule holds for the id as in setPlain.
float plainValue (VornelChorusAudioProcessor& p, const char* id)
{
    return p.parameters.getRawParameterValue (id)->load();
}

// Takes the state just as a host would save it. Comparing two such blocks byte for byte shows a
// change in any saved parameter or property, not only in the ones a test names.
juce::MemoryBlock stateOf (VornelChorusAudioProcessor& p)
{
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    return blob;
}

// Names the preset that a new processor applies. Call it before constructing the processor; one
// that already exists has read its settings. A failed ASSERT here leaves only this helper, so the
// calling test goes on.
void setDefaultPreset (const juce::String& path)
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    juce::PropertiesFile settings (settingsFile(), options);
    settings.setValue ("initialized", 1);
    settings.setValue ("defaultPreset", path);
    ASSERT_TRUE (settings.save());
}

// The exact bytes expected for a processor with default values, down to the line ends, the empty
// line after the declaration and the number of decimals. The PARAM children are in alphabetical
// order of their ids.
const char* const defaultPresetText =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "\r\n"
    "<ChorusParams presetName=\"\">\r\n"
    "  <PARAM id=\"Bypass\" value=\"1.0\"/>\r\n"
    "  <PARAM id=\"Depth\" value=\"60.0\"/>\r\n"
    "  <PARAM id=\"Feedback\" value=\"0.0\"/>\r\n"
    "  <PARAM id=\"Mix\" value=\"50.0\"/>\r\n"
    "  <PARAM id=\"Rate\" value=\"0.409999817609787\"/>\r\n"
    "  <PARAM id=\"Stereo\" value=\"1.0\"/>\r\n"
    "  <PARAM id=\"Time\" value=\"2.960000276565552\"/>\r\n"
    "</ChorusParams>\r\n";
} // namespace

// The tests expect exact file counts and missing files, so they depend on preset folders that hold
// nothing from an earlier test.
class PresetFiles : public testing_support::FreshFolders
{
};

TEST_F (PresetFiles, WrittenTextHasCrLfTheBlankLineAndTwoSpaceIndent)
{
    VornelChorusAudioProcessor p;
    auto state = p.copyState();
    // The expected text has an empty name, so the property is set here instead of relying on what
    // the copied state carries.
    state.setProperty ("presetName", "", nullptr);
    const auto file = userFolder().getChildFile ("Default.xml");
    userFolder().createDirectory();
    ASSERT_TRUE (PresetManager::writePresetFile (state, file));

    // Loaded as raw data so that line ends and a possible byte-order mark reach the comparison
    // unchanged.
    juce::MemoryBlock written;
    ASSERT_TRUE (file.loadFileAsData (written));
    EXPECT_EQ (written.toString(), juce::String (defaultPresetText));
    EXPECT_NE (static_cast<const unsigned char*> (written.getData())[0], 0xef) << "no byte-order mark";

    // Nothing is left beside it.
    EXPECT_EQ (userFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    // The second count includes hidden files. A temporary file with a leading dot, left behind by
    // the writer, would pass the first count but make this one 2.
    EXPECT_EQ (userFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);

    // The shipped default preset is exactly what the writer makes of the default state.
    juce::MemoryBlock shipped;
    ASSERT_TRUE (shippedPresets().getChildFile ("New Sound.xml").loadFileAsData (shipped));
    // This ties three things together: a new parameter default or a change in the text format also
    // needs a new shipped "New Sound.xml" and a new defaultPresetText.
    EXPECT_EQ (shipped, written);
    // The whole content is compared, so the TITLE file must not end with a line break.
    EXPECT_EQ (shippedPresets().getChildFile ("TITLE").loadFileAsString(), "Vornel Chorus");
}

// Three targets that cannot be written: a file in a folder that does not exist, an empty File, and
// a path already taken by a folder. The last must still be a folder afterwards, which shows that
// the writer does not delete the target to make room.
TEST_F (PresetFiles, FailedWriteLeavesTargetAndReportsIt)
{
    VornelChorusAudioProcessor p;
    const auto state = p.copyState();
    EXPECT_FALSE (PresetManager::writePresetFile (state, userFolder().getChildFile ("missing folder/x.xml")));
    EXPECT_FALSE (PresetManager::writePresetFile (state, juce::File()));

    const auto dir = userFolder().getChildFile ("Folder.xml");
    ASSERT_TRUE (dir.createDirectory());
    EXPECT_FALSE (PresetManager::writePresetFile (state, dir));
    EXPECT_TRUE (dir.isDirectory());
}

// The extensions are swapped on purpose: the XML preset is called ".vqx" and the legacy stream
// ".xml". Both load, so the content decides which reader is used, not the file name.
TEST_F (PresetFiles, LoadTellsXmlFromLegacyByPresetName)
{
    VornelChorusAudioProcessor p;
    PresetManager manager (p);

    const auto xml = write (userFolder().getChildFile ("Warm.vqx"),
                            R"(<ChorusParams presetName="anything"><PARAM id="Mix" value="80.0"/></ChorusParams>)");
    manager.setCurrentPreset (xml);
    ASSERT_TRUE (manager.loadPreset());
    EXPECT_FLOAT_EQ (plainValue (p, "Mix"), 80.0f);
    EXPECT_FLOAT_EQ (plainValue (p, "Depth"), 60.0f) << "missing PARAM children take their defaults";
    // The engine holds Mix as a fraction, so 80 in the file becomes 0.8. Checking it shows that a
    // load reaches the audio side as well as the parameter.
    EXPECT_FLOAT_EQ (p.engine.mix.load(), 0.8f);
    // The name stored in the file, here "anything", is dropped; after a load the state carries the
    // full path of the file it came from.
    EXPECT_EQ (p.getPresetState().getProperty ("presetName").toString(), xml.getFullPathName());

    // Loaded over the XML preset with the same processor, so Mix has to go from 80 to the stream's
    // fifth value, 30.
    const auto legacy = writeBytes (userFolder().getChildFile ("Old.xml"), legacyStream ({ 5, 1, 50, 20, 30, 0, 1 }));
    manager.setCurrentPreset (legacy);
    ASSERT_TRUE (manager.loadPreset());
    EXPECT_FLOAT_EQ (plainValue (p, "Mix"), 30.0f);
    EXPECT_FLOAT_EQ (plainValue (p, "Bypass"), 0.0f);
    EXPECT_EQ (p.getPresetState().getProperty ("presetName").toString(), legacy.getFullPathName());
    EXPECT_EQ (p.getCurrentPresetPath(), legacy);
}

// A preset edited and saved by another program comes back in any text form JUCE reads, and a
// refused text is never read again as a legacy stream.
TEST_F (PresetFiles, TextFormsJuceReadsLoadAsXml)
{
    const juce::String preset = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ChorusParams presetName=\"\">"
                                "<PARAM id=\"Mix\" value=\"80.0\"/></ChorusParams>\n";
    // Encodes text as UTF-16 with the mark in front, from which a reader learns the byte order.
    // "<" is 0x003c, so it becomes 3c 00 in little-endian and 00 3c in big-endian. The loop ends
    // at the terminator, which is not written.
    auto utf16 = [] (const juce::String& text, bool littleEndian)
    {
        juce::MemoryOutputStream out;
        out.writeByte (littleEndian ? (char) 0xff : (char) 0xfe);
        out.writeByte (littleEndian ? (char) 0xfe : (char) 0xff);
        for (auto p = text.toUTF16(); *p != 0; ++p)
            littleEndian ? out.writeShort ((short) *p) : out.writeShortBigEndian ((short) *p);
        return out.getMemoryBlock();
    };
    auto withUtf8Mark = [] (const juce::String& text)
    {
        juce::MemoryOutputStream out;
        out.write ("\xef\xbb\xbf", 3);
        out << text;
        return out.getMemoryBlock();
    };

    struct Case { const char* what; juce::MemoryBlock bytes; bool loads; };
    // The last three must be refused. Dropping the final byte leaves half of a 16-bit unit. In the
    // surrogate case bytes 0 and 1 are the mark, so bytes 10 and 11 hold unit (10 - 2) / 2 = 4,
    // the "l" of "<?xml"; it becomes 0xd800, a high surrogate followed by a space instead of its
    // low half.
    const Case cases[] = {
        { "UTF-8 with a byte-order mark", withUtf8Mark (preset), true },
        { "UTF-16, little-endian", utf16 (preset, true), true },
        { "UTF-16, big-endian", utf16 (preset, false), true },
        { "UTF-16 without presetName",
          utf16 ("<ChorusParams><PARAM id=\"Mix\" value=\"80.0\"/><PARAM id=\"Depth\" value=\"5.0\"/></ChorusParams>", true), false },
        { "UTF-16 cut in the middle of a character", [&] { auto b = utf16 (preset, true); b.setSize (b.getSize() - 1); return b; }(), false },
        { "UTF-16 with a lone surrogate", [&] { auto b = utf16 (preset, true); b[10] = (char) 0x00; b[11] = (char) 0xd8; return b; }(), false },
    };
    for (const auto& c : cases)
    {
        VornelChorusAudioProcessor p;
        PresetManager manager (p);
        // 42 is neither the default of 50 nor the 80 in the file, so a refused load that still
        // reset or changed Mix would show.
        setPlain (p, "Mix", 42.0f);
        // Taken before setCurrentPreset, so the comparison below also requires that choosing a
        // file does not by itself alter the saved state.
        const auto before = stateOf (p);
        manager.setCurrentPreset (writeBytes (userFolder().getChildFile ("edited.xml"), c.bytes));
        EXPECT_EQ (manager.loadPreset(), c.loads) << c.what;
        if (c.loads)
            EXPECT_FLOAT_EQ (plainValue (p, "Mix"), 80.0f) << c.what;
        else
            EXPECT_EQ (stateOf (p), before) << c.what;
    }
}

// Files that are not presets of this product leave the state as it was.
TEST_F (PresetFiles, RefusedFilesChangeNothing)
{
    struct Case { const char* what; const char* name; juce::MemoryBlock bytes; };
    // Copies the bytes up to the first null into a block of its own. The copy matters for the deep
    // nesting case, whose text belongs to a temporary String. Data with nulls inside has to be
    // built with a stream instead.
    auto text = [] (const char* t) { return juce::MemoryBlock (t, std::strlen (t)); };
    // Each case fails for a different reason: a missing attribute, a foreign root tag, three
    // legacy values where seven are needed, no content, text that is not well-formed, or 4000
    // nested elements. The last must be turned down without exhausting the stack.
    const Case cases[] = {
        { "XML without presetName", "plain.xml",
          text (R"(<ChorusParams><PARAM id="Mix" value="5.0"/><PARAM id="Depth" value="5.0"/></ChorusParams>)") },
        // Read as a legacy stream, the text would be its first string and every value 0.
        { "XML without presetName, long enough to pass for a legacy stream", "zeros.xml", []
          {
              juce::MemoryOutputStream out;
              out << R"(<ChorusParams><PARAM id="Mix" value="5.0"/></ChorusParams>)";
              // The first null ends the XML text as if it were a string, and "Name" is the second
              // one. The eight zero ints that follow have the size of the legacy int and seven
              // floats, so a reader that does not insist on the magic would find a complete
              // stream.
              out.write ("\0Name\0", 6);
              for (int i = 0; i < 8; ++i)
                  out.writeInt (0);
              return out.getMemoryBlock();
          }() },
        { "another plug-in's state", "delay.xml",
          text (R"(<DelayParams presetName=""><PARAM id="Mix" value="5.0"/></DelayParams>)") },
        { "a short legacy stream", "short.vqx", [] { auto b = legacyStream ({ 5, 1, 50 }); return b; }() },
        { "empty file", "empty.xml", juce::MemoryBlock() },
        { "a repeated attribute", "twice.xml",
          text (R"(<ChorusParams presetName=""><PARAM id="Mix" value="5.0" value="6.0"/></ChorusParams>)") },
        { "nesting too deep", "deep.xml",
          text ((juce::String ("<ChorusParams presetName=\"\">") + juce::String::repeatedString ("<a>", 4000)
                 + juce::String::repeatedString ("</a>", 4000) + "</ChorusParams>").toRawUTF8()) },
    };

    for (const auto& c : cases)
    {
        VornelChorusAudioProcessor p;
        PresetManager manager (p);
        setPlain (p, "Mix", 42.0f);
        const auto before = stateOf (p);
        manager.setCurrentPreset (writeBytes (userFolder().getChildFile (c.name), c.bytes));
        EXPECT_FALSE (manager.loadPreset()) << c.what;
        EXPECT_EQ (stateOf (p), before) << c.what;
        // A refusal must not get halfway: 42 set before the load has to be what the engine still
        // uses, as 0.42.
        EXPECT_FLOAT_EQ (p.engine.mix.load(), 0.42f) << c.what;
    }

    // No file at the path, and no path at all: both end in a plain false.
    VornelChorusAudioProcessor p;
    PresetManager manager (p);
    manager.setCurrentPreset (userFolder().getChildFile ("gone.xml"));
    EXPECT_FALSE (manager.loadPreset());
    manager.setCurrentPreset ({});
    EXPECT_FALSE (manager.loadPreset());
}

TEST_F (PresetFiles, NonFiniteAttributesTakeTheParameterDefault)
{
    VornelChorusAudioProcessor p;
    PresetManager manager (p);
    // Both start at 10, which is not their default, so the test can tell a value reset to its
    // default from one merely left alone.
    setPlain (p, "Mix", 10.0f);
    setPlain (p, "Feedback", 10.0f);
    manager.setCurrentPreset (write (userFolder().getChildFile ("nan.xml"),
                                     R"(<ChorusParams presetName=""><PARAM id="Mix" value="nan"/>)"
                                     R"(<PARAM id="Feedback" value="-inf"/><PARAM id="Depth" value="30"/></ChorusParams>)"));
    ASSERT_TRUE (manager.loadPreset());
    EXPECT_FLOAT_EQ (plainValue (p, "Mix"), 50.0f);
    EXPECT_FLOAT_EQ (plainValue (p, "Feedback"), 0.0f);
    // The bad attributes do not spoil the rest of the file: the finite value beside them is
    // applied as usual.
    EXPECT_FLOAT_EQ (plainValue (p, "Depth"), 30.0f);
    EXPECT_FLOAT_EQ (p.engine.mix.load(), 0.5f);
}

// Setting the same path twice notifies listeners once. The file "a.xml" is never created, so the
// choice of a current preset does not depend on the file being there.
TEST_F (PresetFiles, CurrentPresetChangesOnlyWhenTheFileDiffers)
{
    struct Counter : PresetManager::Listener
    {
        int changes = 0;
        void currentPresetChanged() override { ++changes; }
    };
    VornelChorusAudioProcessor p;
    PresetManager manager (p);
    Counter counter;
    manager.addListener (&counter);
    const auto a = userFolder().getChildFile ("a.xml");
    manager.setCurrentPreset (a);
    manager.setCurrentPreset (a);
    EXPECT_EQ (counter.changes, 1);
    EXPECT_EQ (p.getCurrentPresetPath(), a);
    // The manager holds a pointer to the counter, which is destroyed before it, as locals go in
    // reverse order. Removing it first keeps that pointer from dangling.
    manager.removeListener (&counter);
}

// "Save as..": the file gets an empty "presetName" and becomes the current preset; the state then
// names the file. A change made just before is in the file, though the tree was not flushed yet.
TEST_F (PresetFiles, SaveAsWritesTheFlushedStateAndMakesItCurrent)
{
    VornelChorusAudioProcessor p;
    PresetManager manager (p);
    // Saving into a folder that does not exist fails, so the user folder has to be there first.
    userFolder().createDirectory();
    setPlain (p, "Mix", 77.0f);

    const auto file = userFolder().getChildFile ("Mine.xml");
    ASSERT_TRUE (manager.savePresetAs (file));
    auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    // The fallback "missing" separates an attribute that is present but empty from one that is
    // absent; both would otherwise read as an empty string.
    EXPECT_EQ (xml->getStringAttribute ("presetName", "missing"), "");
    auto* mix = xml->getChildByAttribute ("id", "Mix");
    ASSERT_NE (mix, nullptr);
    EXPECT_DOUBLE_EQ (mix->getDoubleAttribute ("value"), 77.0);

    EXPECT_EQ (p.getCurrentPresetPath(), file);
    EXPECT_EQ (p.getPresetState().getProperty ("presetName").toString(), file.getFullPathName());
    // The list was built before the file existed. Finding it at index 0 without a call to rescan
    // here shows that saving renewed the list.
    EXPECT_EQ (manager.indexOfPreset (file), 0) << "rescanned";

    // "Save" over it keeps the state's "presetName".
    setPlain (p, "Mix", 12.0f);
    ASSERT_TRUE (manager.saveCurrentPreset());
    xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("presetName"), file.getFullPathName());
    EXPECT_DOUBLE_EQ (xml->getChildByAttribute ("id", "Mix")->getDoubleAttribute ("value"), 12.0);
}

TEST_F (PresetFiles, FailedSaveAsChangesNothing)
{
    VornelChorusAudioProcessor p;
    PresetManager manager (p);
    const auto current = write (userFolder().getChildFile ("Current.xml"), R"(<ChorusParams presetName=""/>)");
    manager.setCurrentPreset (current);
    p.setPresetName (current.getFullPathName());
    // The file was written after the manager had made its list, so it is scanned again to start
    // from a known count of 1.
    manager.rescan();

    EXPECT_FALSE (manager.savePresetAs (userFolder().getChildFile ("no such folder/New.xml")));
    EXPECT_FALSE (manager.savePresetAs (juce::File()));
    EXPECT_EQ (p.getCurrentPresetPath(), current);
    EXPECT_EQ (p.getPresetState().getProperty ("presetName").toString(), current.getFullPathName());
    EXPECT_EQ (manager.getNumPresets(), 1);
}

// A preset path restored from a session may name any file: "Save" only overwrites presets.
TEST_F (PresetFiles, OnlyPresetFilesInsideThePresetFoldersAreOverwritable)
{
    const auto outside = write (testing_support::documentsRoot().getChildFile ("notes.xml"), "keep");
    // Its path starts with the user folder's path but it lies beside it.
    const auto beside = write (testing_support::documentsRoot().getChildFile ("Kelvane/Vornel Chorus/User Presets Old/x.xml"), "keep");
    const juce::String chorusPreset = R"(<ChorusParams presetName=""><PARAM id="Mix" value="5"/></ChorusParams>)";
    struct Case { juce::File file; bool overwritable; };
    // Being overwritable takes a preset extension, a place inside the user or factory folder,
    // sub-folders included, and an existing file. "b.VQX" shows that the case of the extension
    // does not matter, and "a.xml.bak" that only the last extension counts.
    const Case cases[] = {
        { write (userFolder().getChildFile ("a.xml"), chorusPreset), true },
        { write (userFolder().getChildFile ("Sub/b.VQX"), "x"), true },
        { write (factoryFolder().getChildFile ("c.xml"), chorusPreset), true },
        // Files that do not load are never written over.
        { write (userFolder().getChildFile ("damaged.xml"), "x"), false },
        { write (userFolder().getChildFile ("delay.xml"), R"(<DelayParams presetName=""><PARAM id="Mix" value="5"/></DelayParams>)"), false },
        { write (userFolder().getChildFile ("readme.txt"), "keep"), false },
        { write (userFolder().getChildFile ("a.xml.bak"), "keep"), false },
        { userFolder().getChildFile ("missing.xml"), false },
        { outside, false },
        { beside, false },
        { juce::File ("/etc/hostname"), false },
        { juce::File(), false },
    };

    VornelChorusAudioProcessor p;
    PresetManager manager (p);
    for (const auto& c : cases)
        EXPECT_EQ (manager.isOverwritablePreset (c.file), c.overwritable) << c.file.getFullPathName();

    // Only the path is judged: none of these folders or files under "deep" was created.
    EXPECT_TRUE (manager.isInFactoryFolder (factoryFolder().getChildFile ("deep/er/d.xml")));
    EXPECT_FALSE (manager.isInFactoryFolder (userFolder().getChildFile ("a.xml")));

    // Builds a state like one a host hands back, in JUCE's binary wrapping of XML, with
    // "presetName" set to a file outside the preset folders.
    const auto blob = [&]
    {
        juce::MemoryBlock b;
        auto xml = juce::parseXML ("<ChorusParams presetName=\"" + outside.getFullPathName() + "\"/>");
        juce::AudioProcessor::copyXmlToBinary (*xml, b);
        return b;
    }();
    p.setStateInformation (blob.getData(), (int) blob.getSize());
    // Restoring accepts the outside path as the current preset. The barrier is in
    // saveCurrentPreset, which must refuse and leave the text "keep" in place.
    ASSERT_EQ (p.getCurrentPresetPath(), outside);
    EXPECT_FALSE (manager.saveCurrentPreset());
    EXPECT_EQ (outside.loadFileAsString(), "keep");
}

TEST_F (PresetFiles, FactoryNewSoundIsAppliedAtConstruction)
{
    // The shipped file, made to differ from the parameters' defaults so that applying it shows.
    const auto shipped = shippedPresets().getChildFile ("New Sound.xml").loadFileAsString();
    // Guards the replacement below. If the shipped file stopped containing this value, replace
    // would do nothing and the test would fail later with a less clear message. The quotes are
    // part of the search so that a number such as 150.0 cannot match.
    ASSERT_TRUE (shipped.contains ("\"50.0\""));
    write (factoryFolder().getChildFile ("New Sound.xml"), shipped.replace ("\"50.0\"", "\"65.0\""));

    VornelChorusAudioProcessor p;
    EXPECT_FLOAT_EQ (plainValue (p, "Mix"), 65.0f);
    EXPECT_FLOAT_EQ (p.engine.mix.load(), 0.65f);
    EXPECT_FLOAT_EQ (plainValue (p, "Depth"), 60.0f);
    EXPECT_EQ (p.getCurrentPresetPath(), factoryFolder().getChildFile ("New Sound.xml"));
}

TEST_F (PresetFiles, DefaultPresetFromTheSettings)
{
    // If this one is applied, Mix becomes 30, away from the default of 50. The other files also
    // carry values that differ from 50, or too few values, so the Mix found afterwards tells
    // whether a file was used.
    const auto legacy = writeBytes (userFolder().getChildFile ("Old.vqx"), legacyStream ({ 5, 1, 50, 20, 30, 0, 1 }));
    const auto foreign = write (userFolder().getChildFile ("Delay.xml"), R"(<DelayParams presetName=""><PARAM id="Mix" value="5.0"/></DelayParams>)");
    const auto noName = write (userFolder().getChildFile ("NoName.xml"), R"(<ChorusParams><PARAM id="Mix" value="15.0"/></ChorusParams>)");
    const auto shortLegacy = writeBytes (userFolder().getChildFile ("Short.vqx"), legacyStream ({ 5, 1 }));
    // A legacy stream without the magic, under an XML name: only a ".vqx" default is read as legacy.
    const auto notXml = writeBytes (userFolder().getChildFile ("Garbage.xml"), []
    {
        juce::MemoryOutputStream out;
        // Two strings of one character each with their terminators, 4 bytes, then the int and
        // seven floats: a full legacy stream except for its first 8 bytes. Read as legacy it would
        // set Mix to 5 instead of leaving 50.
        out.write ("x\0y\0", 4);
        out.writeInt (0);
        for (int i = 0; i < 7; ++i)
            out.writeFloat (5.0f);
        return out.getMemoryBlock();
    }());

    struct Case { const char* what; juce::File file; float mix; bool applied; };
    // The rule differs from loadPreset in one point: XML without "presetName" is refused there but
    // accepted here. The root tag still has to match.
    const Case cases[] = {
        { "a legacy preset goes through the legacy reader", legacy, 30.0f, true },
        { "XML without presetName is still a default preset", noName, 15.0f, true },
        { "another plug-in's state is refused", foreign, 50.0f, false },
        { "a short legacy stream is refused", shortLegacy, 50.0f, false },
        { "an .xml file that is not XML is not applied", notXml, 50.0f, false },
        { "a missing file is not applied", userFolder().getChildFile ("gone.xml"), 50.0f, false },
    };
    for (const auto& c : cases)
    {
        // The order matters: the processor made on the next line reads this setting in its
        // constructor.
        setDefaultPreset (c.file.getFullPathName());
        VornelChorusAudioProcessor p;
        EXPECT_FLOAT_EQ (plainValue (p, "Mix"), c.mix) << c.what;
        // A default preset that was refused must not stay behind as the current one, so the path
        // is then an empty File.
        EXPECT_EQ (p.getCurrentPresetPath(), c.applied ? c.file : juce::File()) << c.what;
        EXPECT_TRUE (p.pendingPresetPath.isEmpty()) << c.what;
    }

    setDefaultPreset (legacy.getFullPathName());
    VornelChorusAudioProcessor p;
    EXPECT_EQ (p.getPresetState().getProperty ("presetName").toString(), legacy.getFullPathName());
    EXPECT_FLOAT_EQ (plainValue (p, "Bypass"), 0.0f);
    // A Bypass of 0 goes with effectOff being set, the reverse of what the parameter's name
    // suggests.
    EXPECT_TRUE (p.engine.effectOff.load());
}
