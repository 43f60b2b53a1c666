/*
 * Feeds the chorus hand-built legacy streams and checks that a stream is either taken whole or
 * changes nothing. LegacyStream turns its fields into bytes, which go in by one of two routes:
 * loadLegacyPreset or PresetManager::loadPresetFile for a file, and setStateInformation for a host
 * blob. The routes treat the magic and the preset name differently, so the tests look at the saved
 * state, the current preset path and pendingPresetPath separately. The last test also covers a
 * damaged default preset that a new instance finds in the stored settings.
 */
#include "plugins/chorus/ChorusProcessor.h"
#include "shared/presets/PresetManager.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// Values in the chorus's legacy order: Time, Rate, Depth, Feedback, Mix, Bypass, Stereo.
struct LegacyStream
{
    // When false, bytes() drops the int after the magic as well, so the stream begins directly
    // with first.
    bool magic = true;
    juce::String first = "x";
    juce::String name = "Lead";
    std::vector<float> values { 5.0f, 1.0f, 50.0f, 20.0f, 30.0f, 0.0f, 1.0f };

    juce::MemoryBlock bytes() const
    {
        juce::MemoryOutputStream out;
        if (magic)
        {
            out.write ("Kelv", 4);
            out.writeInt (3);
        }
        // The + 1 takes in the 0 that ends the raw string and marks where each text stops. With
        // the fields at their initial values the stream is 4 + 4 + 2 + 5 + 4 + 28 = 47 bytes.
        out.write (first.toRawUTF8(), first.getNumBytesAsUTF8() + 1);
        out.write (name.toRawUTF8(), name.getNumBytesAsUTF8() + 1);
        out.writeInt (0);
        for (float v : values)
            out.writeFloat (v);
        return out.getMemoryBlock();
    }
};

float plainValue (VornelChorusAudioProcessor& p, const char* id)
{
    return p.parameters.getRawParameterValue (id)->load();
}

juce::MemoryBlock stateOf (VornelChorusAudioProcessor& p)
{
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    return blob;
}

void expectChorusValues (VornelChorusAudioProcessor& p, const std::vector<float>& legacyOrder)
{
    const char* ids[] = { "Time", "Rate", "Depth", "Feedback", "Mix", "Bypass", "Stereo" };
    for (size_t i = 0; i < 7; ++i)
        EXPECT_NEAR (plainValue (p, ids[i]), legacyOrder[i], 1e-4f) << ids[i];
}
} // namespace

class LegacyStreams : public testing_support::FreshFolders
{
};

// Preset files read the stream from the first byte, with or without the magic; host blobs are
// only taken as legacy streams when they start with it.
TEST_F (LegacyStreams, FilesWithAndWithoutTheMagic)
{
    for (bool magic : { true, false })
    {
        VornelChorusAudioProcessor p;
        LegacyStream stream;
        stream.magic = magic;
        stream.values = { 7.5f, 2.0f, 25.0f, -40.0f, 70.0f, 1.0f, 0.0f };
        const auto file = testing_support::documentsRoot().getChildFile (magic ? "with.vqx" : "without.vqx");
        ASSERT_TRUE (file.replaceWithData (stream.bytes().getData(), stream.bytes().getSize()));

        // The caller sets the path, as loadLegacyPreset leaves the current preset alone: it puts
        // the file's full path into presetName and the name found in the stream into
        // pendingPresetPath, here /Lead.
        p.setCurrentPresetPath (file);
        ASSERT_TRUE (p.loadLegacyPreset (file)) << magic;
        expectChorusValues (p, stream.values);
        EXPECT_EQ (p.parameters.state.getProperty ("presetName").toString(), file.getFullPathName());
        EXPECT_EQ (p.pendingPresetPath, "/Lead");
        EXPECT_EQ (p.getCurrentPresetPath(), file) << "the caller made it current";
        EXPECT_FLOAT_EQ (p.engine.depth.load(), 0.25f) << "value callbacks ran";
    }
}

TEST_F (LegacyStreams, HostBlobNameBecomesTheCurrentPreset)
{
    VornelChorusAudioProcessor p;
    LegacyStream stream;
    stream.name = "Warm Pad";
    const auto blob = stream.bytes();
    p.setStateInformation (blob.getData(), (int) blob.getSize());
    expectChorusValues (p, stream.values);
    // No file is involved on this route, so the name in the stream becomes both the current path
    // and presetName, with a slash in front.
    EXPECT_EQ (p.getCurrentPresetPath(), juce::File ("/Warm Pad"));
    EXPECT_EQ (p.getCurrentPresetPath().getFileNameWithoutExtension(), "Warm Pad");
    EXPECT_EQ (p.parameters.state.getProperty ("presetName").toString(), "/Warm Pad");

    // Without the magic a host blob is not a legacy stream.
    VornelChorusAudioProcessor q;
    stream.magic = false;
    const auto before = stateOf (q);
    const auto plain = stream.bytes();
    q.setStateInformation (plain.getData(), (int) plain.getSize());
    EXPECT_EQ (stateOf (q), before);
}

// A legacy name is only a name: it never leads into another folder.
TEST_F (LegacyStreams, NamesBecomeLegalFileNames)
{
    struct Case { const char* name; const char* path; };
    // Illegal characters are removed, not replaced. ../../etc/passwd loses its three slashes and
    // keeps its dots, giving ....etcpasswd; the slash put in front then places it directly under
    // the root.
    const Case cases[] = {
        { "../../etc/passwd", "/....etcpasswd" },
        { "a/b:c*d?", "/abcd" },
        { "Plain", "/Plain" },
    };
    for (const auto& c : cases)
    {
        VornelChorusAudioProcessor p;
        LegacyStream stream;
        stream.name = c.name;
        const auto blob = stream.bytes();
        p.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_EQ (p.pendingPresetPath, c.path) << c.name;
        EXPECT_EQ (p.getCurrentPresetPath().getParentDirectory(), juce::File ("/")) << c.name;
    }
}

// A stream shorter than its parameter list would set the missing values to 0: refused whole.
TEST_F (LegacyStreams, ShortStreamsAreRefused)
{
    LegacyStream full;
    const auto complete = full.bytes();
    // Out of 47 bytes, cutting 1 or 3 damages the last float, 4 removes it, 27 leaves 20 bytes and
    // so a single byte of the first float, and the last cut leaves 9: the magic, its int and x
    // without its ending 0.
    for (size_t cut : { (size_t) 1, (size_t) 3, (size_t) 4, (size_t) 27, complete.getSize() - 9 })
    {
        VornelChorusAudioProcessor p;
        // Moves Mix away from its default, so that a refusal which reset the parameters would
        // show.
        p.parameters.getParameter ("Mix")->setValueNotifyingHost (0.9f);
        p.setCurrentPresetPath (juce::File ("/kept.xml"));
        const auto before = stateOf (p);
        p.setStateInformation (complete.getData(), (int) (complete.getSize() - cut));
        EXPECT_EQ (stateOf (p), before) << "cut " << cut;
        EXPECT_EQ (p.getCurrentPresetPath(), juce::File ("/kept.xml")) << "cut " << cut;
        EXPECT_TRUE (p.pendingPresetPath.isEmpty()) << "cut " << cut;
    }

    // An XML file read as a legacy stream: no 0 byte, so no values at all.
    VornelChorusAudioProcessor p;
    const auto file = testing_support::documentsRoot().getChildFile ("plain.xml");
    ASSERT_TRUE (file.replaceWithText (R"(<ChorusParams><PARAM id="Mix" value="5.0"/></ChorusParams>)"));
    const auto before = stateOf (p);
    EXPECT_FALSE (p.loadLegacyPreset (file));
    EXPECT_EQ (stateOf (p), before);
    EXPECT_FALSE (p.loadLegacyPreset (testing_support::documentsRoot().getChildFile ("missing.vqx")));
}

TEST_F (LegacyStreams, NonFiniteOrOutOfRangeFloatsRefuseTheStream)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each case spoils one float and keeps the other six valid. 101 is over the top of Mix and -1
    // is under the bottom of Depth; neither is clamped, the whole stream is refused.
    const struct
    {
        const char* what;
        std::vector<float> values;
    } cases[] = {
        { "not a number", { nan, 1.0f, 50.0f, 20.0f, 30.0f, 0.0f, 1.0f } },
        { "infinite", { 5.0f, inf, 50.0f, 20.0f, 30.0f, 0.0f, 1.0f } },
        { "minus infinite", { 5.0f, 1.0f, -inf, 20.0f, 30.0f, 0.0f, 1.0f } },
        { "above the range", { 5.0f, 1.0f, 50.0f, 20.0f, 101.0f, 0.0f, 1.0f } },
        { "below the range", { 5.0f, 1.0f, -1.0f, 20.0f, 30.0f, 0.0f, 1.0f } },
    };
    for (const auto& c : cases)
    {
        VornelChorusAudioProcessor p;
        LegacyStream stream;
        stream.values = c.values;
        const auto before = stateOf (p);
        const auto blob = stream.bytes();
        p.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_EQ (stateOf (p), before) << c.what;
        EXPECT_TRUE (p.pendingPresetPath.isEmpty()) << c.what;
        // The saved state says nothing about the engine's own copies, so those are checked as
        // well.
        EXPECT_TRUE (std::isfinite (p.engine.timeMs.load())) << c.what;
        EXPECT_TRUE (std::isfinite (p.engine.rateHz.load())) << c.what;
    }
}

// Only a stream that looks like this product's is a legacy preset: garbage of any name (what a
// power cut or a sync tool leaves) is refused and changes nothing.
TEST_F (LegacyStreams, OnlyPlausibleStreamsAreTaken)
{
    auto withTail = LegacyStream().bytes();
    withTail.append ("\0\0\0\0", 4);
    LegacyStream controlInName;
    controlInName.name = "Lead\tPad";
    LegacyStream longName;
    longName.name = juce::String::repeatedString ("n", 300);
    // The explicit size of 13 stops right after Lead, leaving out the 0 that the literal adds. In
    // badUtf8, c3 opens a two-byte sequence and 28 cannot continue it.
    juce::MemoryBlock unterminated ("Kelv\3\0\0\0xLead", 13);
    const unsigned char badUtf8[] = { 'x', 0, 0xc3, 0x28, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 };

    const struct
    {
        const char* what;
        juce::MemoryBlock bytes;
    } cases[] = {
        { "four kilobytes of zeros", juce::MemoryBlock (4096, true) },
        { "a stream with bytes after the values", withTail },
        { "a name with a control character", controlInName.bytes() },
        { "a name longer than any", longName.bytes() },
        { "a name without its end", unterminated },
        { "a name that is not UTF-8", juce::MemoryBlock (badUtf8, sizeof (badUtf8)) },
    };
    for (const auto& c : cases)
    {
        VornelChorusAudioProcessor p;
        PresetManager manager (p);
        // The bytes go in twice, first as a file and then as a host blob, and the state is
        // compared with this save after each, so both routes are held to the same refusal.
        const auto before = stateOf (p);
        const auto file = testing_support::documentsRoot().getChildFile ("Garbage.xml");
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        EXPECT_FALSE (manager.loadPresetFile (file)) << c.what;
        EXPECT_EQ (p.getCurrentPresetPath(), juce::File()) << c.what;
        EXPECT_EQ (stateOf (p), before) << c.what;
        p.setStateInformation (c.bytes.getData(), (int) c.bytes.getSize());
        EXPECT_EQ (stateOf (p), before) << c.what;
    }

    // A damaged legacy default is not applied at construction.
    testing_support::resetFolderRoots();
    const auto damaged = testing_support::documentsRoot().getChildFile ("Default.vqx");
    auto bytes = LegacyStream().bytes();
    // 47 - 3 = 44 bytes, which leaves one byte of the last float.
    bytes.setSize (bytes.getSize() - 3);
    ASSERT_TRUE (damaged.replaceWithData (bytes.getData(), bytes.getSize()));
    {
        // This instance exists to store the setting, and the inner block ends its life before p is
        // built, so p starts with defaultPreset pointing at the damaged file. Mix at 50, not the
        // stream's 30, shows that the file was not applied.
        VornelChorusAudioProcessor first;
        first.applicationProperties.getUserSettings()->setValue ("defaultPreset", damaged.getFullPathName());
    }
    VornelChorusAudioProcessor p;
    EXPECT_EQ (p.getCurrentPresetPath(), juce::File());
    EXPECT_FLOAT_EQ (plainValue (p, "Mix"), 50.0f);
}
