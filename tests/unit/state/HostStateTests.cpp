/*
 * Checks what the chorus takes from a host's state blob and what it hands back. The helpers build
 * blobs, sound or broken, from XML text or raw bytes; setStateInformation takes them, and the
 * tests then compare parameters, preset path and a fresh save with what is expected. The accepted
 * form is JUCE's binary XML, guarded by checks on UTF-8, nesting depth, tag count and markup that
 * one test calls directly. Values a parameter cannot hold must not make later saves differ. The
 * last two tests cover listeners and a restore on a second thread.
 */
#include "plugins/chorus/ChorusProcessor.h"
#include "shared/presets/HostState.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

namespace
{
// Goes through the normalised value and notifies the host side, so the change callbacks run as
// they would for automation. A failed ASSERT leaves just this helper, not the calling test.
void setPlain (VornelChorusAudioProcessor& p, const char* id, float plain)
{
    auto* parameter = p.parameters.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

float plainValue (VornelChorusAudioProcessor& p, const char* id)
{
    return p.parameters.getRawParameterValue (id)->load();
}

// JUCE parses the text and writes it out again, so it has to be XML that JUCE accepts; input it
// cannot parse goes through withHeader instead. On a parse failure the test is marked failed and
// an empty blob comes back.
juce::MemoryBlock blobOf (const juce::String& xmlText)
{
    juce::MemoryBlock blob;
    auto xml = juce::parseXML (xmlText);
    EXPECT_NE (xml, nullptr) << xmlText;
    if (xml != nullptr)
        juce::AudioProcessor::copyXmlToBinary (*xml, blob);
    return blob;
}

juce::MemoryBlock stateOf (VornelChorusAudioProcessor& p)
{
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    return blob;
}

juce::MemoryBlock bytes (std::initializer_list<int> values)
{
    juce::MemoryBlock block;
    for (int v : values)
    {
        const auto b = (char) v;
        block.append (&b, 1);
    }
    return block;
}

// Writes the envelope by hand: four magic bytes, the length as a little-endian int, the UTF-8 text
// and a closing 0. The length is not checked against the text, so a case can declare a wrong one.
juce::MemoryBlock withHeader (const char* magic, juce::int32 length, const juce::String& text)
{
    juce::MemoryOutputStream out;
    out.write (magic, 4);
    out.writeInt (length);
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    return out.getMemoryBlock();
}
} // namespace

class HostState : public testing_support::FreshFolders
{
};

TEST_F (HostState, BlobIsExactlyJucesBinaryXmlAndRoundTrips)
{
    VornelChorusAudioProcessor a;
    setPlain (a, "Mix", 20.0f);
    setPlain (a, "Feedback", -35.0f);
    a.setPresetName ("/presets/Warm.xml");

    const auto blob = stateOf (a);
    juce::MemoryBlock expected;
    juce::AudioProcessor::copyXmlToBinary (*a.parameters.copyState().createXml(), expected);
    EXPECT_EQ (blob, expected);

    // Nine bytes frame the text: 4 of magic, 4 of length and the closing 0. Stopping here on a
    // short blob keeps the reads from data + 4 onwards within the buffer.
    ASSERT_GT (blob.getSize(), 9u);
    const auto* data = static_cast<const char*> (blob.getData());
    EXPECT_EQ (juce::String (data, 4), "VC2!");
    const auto length = (size_t) juce::ByteOrder::littleEndianInt (data + 4);
    EXPECT_EQ (length, blob.getSize() - 9);
    EXPECT_EQ (data[8 + length], 0);
    const juce::String text (juce::CharPointer_UTF8 (data + 8), length);
    EXPECT_TRUE (text.startsWith (R"(<?xml version="1.0" encoding="UTF-8"?> <ChorusParams presetName="/presets/Warm.xml">)"));
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    VornelChorusAudioProcessor b;
    b.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_FLOAT_EQ (plainValue (b, "Mix"), 20.0f);
    EXPECT_FLOAT_EQ (plainValue (b, "Feedback"), -35.0f);
    EXPECT_EQ (b.getCurrentPresetPath(), juce::File ("/presets/Warm.xml"));
    EXPECT_EQ (stateOf (b), blob);
}

TEST_F (HostState, RootTagComparedWithoutRegardToCase)
{
    VornelChorusAudioProcessor p;
    const auto blob = blobOf (R"(<chorusparams presetName=""><PARAM id="Mix" value="80.0"/></chorusparams>)");
    p.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_FLOAT_EQ (plainValue (p, "Mix"), 80.0f);
    // Parameters without a PARAM child take their defaults.
    EXPECT_FLOAT_EQ (plainValue (p, "Depth"), 60.0f);
}

TEST_F (HostState, PresetNameOfTheSessionBecomesTheCurrentPreset)
{
    struct Case { const char* presetName; juce::File expected; };
    // Characters not legal in a file name are dropped, so No#1, take:2.xml becomes No1 take2.xml.
    // A name that is not an absolute path, or an empty one, leaves no current preset, not even the
    // earlier one.
    const Case cases[] = {
        { "/presets/Lead.xml", juce::File ("/presets/Lead.xml") },
        { "/presets/No#1, take:2.xml", juce::File ("/presets/No1 take2.xml") },
        { "Lead", juce::File() },
        { "", juce::File() },
    };
    for (const auto& c : cases)
    {
        VornelChorusAudioProcessor p;
        p.setCurrentPresetPath (juce::File ("/before.xml"));
        const auto blob = blobOf ("<ChorusParams presetName=\"" + juce::String (c.presetName) + "\"/>");
        p.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_EQ (p.getCurrentPresetPath(), c.expected) << c.presetName;
    }
}

TEST_F (HostState, LengthLargerThanTheDataParsesWhatIsThere)
{
    VornelChorusAudioProcessor p;
    // The header promises 100000 bytes, far more than follow. Too large a length is tolerated,
    // unlike the zero and negative ones in the next test.
    auto blob = withHeader ("VC2!", 100000, R"(<ChorusParams presetName=""><PARAM id="Mix" value="10.0"/></ChorusParams>)");
    p.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_FLOAT_EQ (plainValue (p, "Mix"), 10.0f);
}

// Whatever the host hands over that is not a state of ours leaves everything as it was.
TEST_F (HostState, RefusedDataChangesNothing)
{
    const juce::String good = R"(<ChorusParams presetName="/p/x.xml"><PARAM id="Mix" value="5.0"/></ChorusParams>)";
    // Well-formed XML, 5001 levels deep with the root, so its depth is the reason to refuse it.
    const juce::String deep = "<ChorusParams presetName=\"/p/x.xml\">" + juce::String::repeatedString ("<a>", 5000)
                              + juce::String::repeatedString ("</a>", 5000) + "</ChorusParams>";

    struct Case { const char* what; juce::MemoryBlock data; };
    // A length of 20 cuts the good text after "preset", halfway through the attribute name
    // presetName. Byte 25 of the UTF-8 case is 8 bytes of header plus 17, the first x inside the
    // quotes; its length of 30 exceeds the 22 bytes of text, which alone would be tolerated. The
    // zero byte case declares 40 bytes, yet the closing 0 comes first.
    const Case cases[] = {
        { "one byte", bytes ({ 'V' }) },
        { "exactly eight bytes", juce::MemoryBlock ("VC2!\x08\0\0\0", 8) },
        { "length zero", withHeader ("VC2!", 0, good) },
        { "negative length", withHeader ("VC2!", -5, good) },
        { "wrong magic", withHeader ("VC3!", (juce::int32) good.getNumBytesAsUTF8(), good) },
        { "foreign root tag", blobOf (R"(<DelayParams presetName="/p/x.xml"><PARAM id="Mix" value="5.0"/></DelayParams>)") },
        { "text that is not XML", withHeader ("VC2!", 12, "not xml at all") },
        { "XML cut short", withHeader ("VC2!", 20, good) },
        { "zero byte before the text", withHeader ("VC2!", 40, juce::String()) },
        { "invalid UTF-8", [] { auto b = withHeader ("VC2!", 30, R"(<ChorusParams a="xx"/>)"); static_cast<char*> (b.getData())[25] = (char) 0xff; return b; }() },
        { "a repeated attribute", blobOf (R"(<ChorusParams presetName="/p/x.xml"><PARAM id="Mix" value="5.0" value="6.0"/></ChorusParams>)") },
        { "nesting too deep", withHeader ("VC2!", (juce::int32) deep.getNumBytesAsUTF8(), deep) },
        { "garbage", bytes ({ 0x13, 0x37, 0x00, 0xff, 0x42, 0x10, 0x00, 0x00, 0x00, 0x7f, 0x00 }) },
    };

    for (const auto& c : cases)
    {
        VornelChorusAudioProcessor p;
        // 42 is neither the default of 50 nor the 5 in the blobs, so both a reset and a partial
        // restore would show in the saved state.
        setPlain (p, "Mix", 42.0f);
        p.setCurrentPresetPath (juce::File ("/kept.xml"));
        const auto before = stateOf (p);
        p.setStateInformation (c.data.getData(), (int) c.data.getSize());
        EXPECT_EQ (stateOf (p), before) << c.what;
        EXPECT_EQ (p.getCurrentPresetPath(), juce::File ("/kept.xml")) << c.what;
    }
}

TEST_F (HostState, EnvelopeChecks)
{
    using namespace vornel::state;
    struct Case { const char* what; std::string text; bool utf8; };
    // Of the refused ones, e2 82 opens a three-byte sequence and stops one short, c0 af spells a
    // slash in two bytes where one is enough, ed a0 80 is the surrogate U+D800, and f4 90 80 80 is
    // U+110000, one past the last code point.
    const Case cases[] = {
        { "ascii", "<a b=\"c\"/>", true },
        { "two-byte", "\xc3\xa9", true },
        { "four-byte", "\xf0\x9f\x8e\xb5", true },
        { "lone continuation", "\x80", false },
        { "cut sequence at the end", "abc\xe2\x82", false },
        { "overlong slash", "\xc0\xaf", false },
        { "surrogate", "\xed\xa0\x80", false },
        { "beyond U+10FFFF", "\xf4\x90\x80\x80", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (isValidUtf8 (c.text.data(), c.text.size()), c.utf8) << c.what;

    // The root counts as level 1, so b and c are at level 2. Tags inside the comment and the CDATA
    // section are text and add nothing.
    const std::string shallow = "<a><b/><c></c><!-- <x><x><x> --><![CDATA[<y><y>]]></a>";
    EXPECT_TRUE (isNestingWithin (shallow.data(), shallow.size(), 2));
    const std::string three = "<a><b><c/></b></a>";
    EXPECT_TRUE (isNestingWithin (three.data(), three.size(), 3));
    EXPECT_FALSE (isNestingWithin (three.data(), three.size(), 2));
    // Stray end tags do not buy extra depth.
    const std::string stray = "<a></b></b></b><c><c><c></c></c></c></a>";
    // A counter allowed below zero would stand at 1 - 3 = -2 after the three stray tags, and the
    // nested c tags would bring it back to just 1. The c tags alone nest three deep, over the
    // limit of 2.
    EXPECT_FALSE (isNestingWithin (stray.data(), stray.size(), 2));
    const std::string quoted = "<a b=\"<c><c><c>\"/>";
    EXPECT_TRUE (isNestingWithin (quoted.data(), quoted.size(), 1));

    struct Instruction { const char* text; bool accepted; };
    // A processing instruction passes as the declaration at the start, with white space allowed
    // before it; one inside the root, or a second one ahead of it, is refused.
    const Instruction instructions[] = {
        { "<?xml version=\"1.0\"?> <a/>", true },
        { "\r\n <?xml version=\"1.0\"?><a/>", true },
        { "<a/>", true },
        { "<?xml version=\"1.0\"?><a><?x?>b</a>", false }, // JUCE's parser never returns from this one
        { "<a>b<?x?></a>", false },
        { "<?xml version=\"1.0\"?><?other?><a/>", false },
    };
    for (const auto& c : instructions)
        EXPECT_EQ (hasNoInnerProcessingInstruction (c.text, std::strlen (c.text)), c.accepted) << c.text;
    const char hang[] = "<ChorusParams presetName=\"\"><?x?>b</ChorusParams>";
    EXPECT_EQ (parseXmlSafely (hang, sizeof (hang) - 1), nullptr);

    // What JUCE's reader mishandles is refused before it sees it; what our writers write passes.
    struct Markup { const char* what; std::string text; bool accepted; };
    // Nine digits are refused even though 000000041 is the same 0x41 that passes in two, so the
    // number of digits counts and not just the value. Declarations inside a comment or CDATA
    // section are plain text and pass. The std::string built with a length keeps the embedded 0
    // byte, where a plain literal would end.
    const Markup markup[] = {
        { "a written preset", "<ChorusParams presetName=\"a &amp; b&#10;\"><PARAM id=\"Mix\" value=\"1\"/></ChorusParams>", true },
        { "comment and CDATA", "<a><!-- <!DOCTYPE --><![CDATA[<!x]]></a>", true },
        { "hex reference", "<a b=\"&#x41;&#X10FFFF;\"/>", true },
        { "document type", "<!DOCTYPE a [ <!ENTITY e \"x\"> ]><a b=\"&e;\"/>", false },
        { "document type with a file", "<!DOCTYPE a SYSTEM \"/etc/passwd\"><a/>", false },
        { "declaration inside", "<a><!ELEMENT a ANY></a>", false },
        { "hex reference at the end", "<a>&#x", false },
        { "hex digits at the end", "<a>&#x41", false },
        { "hex reference without digits", "<a>&#x;</a>", false },
        { "nine hex digits", "<a>&#x000000041;</a>", false },
        { "hex reference cut by a 0 byte", std::string ("<a>&#x4\0;</a>", 12), false },
    };
    for (const auto& c : markup)
    {
        const auto accepted = hasNoDocumentType (c.text.data(), c.text.size())
                              && hasWellFormedHexReferences (c.text.data(), c.text.size());
        EXPECT_EQ (accepted, c.accepted) << c.what;
        if (! c.accepted)
        {
            EXPECT_EQ (parseXmlSafely (c.text.data(), c.text.size()), nullptr) << c.what;
        }
    }
    // Malformed attributes that the depth count reads otherwise than JUCE's parser (which nests
    // deeper than the count saw): refused after parsing, so nothing is taken that would not come
    // back; and with too many tags the parser is never reached.
    const auto misread = juce::String ("<a>") + juce::String::repeatedString ("<M d==\"\"\"<s p=\"\">", 40) + "</a>";
    EXPECT_TRUE (isNestingWithin (misread.toRawUTF8(), misread.getNumBytesAsUTF8(), maxXmlDepth));
    EXPECT_EQ (parseXmlSafely (misread.toRawUTF8(), misread.getNumBytesAsUTF8()), nullptr);
    // The root adds a start tag and an end tag: maxXmlTags children make maxXmlTags + 2 and are
    // refused, while maxXmlTags - 2 children come to exactly the limit and pass.
    const auto flat = juce::String ("<a>") + juce::String::repeatedString ("<b/>", maxXmlTags) + "</a>";
    EXPECT_EQ (parseXmlSafely (flat.toRawUTF8(), flat.getNumBytesAsUTF8()), nullptr);
    const auto enough = juce::String ("<a>") + juce::String::repeatedString ("<b/>", maxXmlTags - 2) + "</a>"; // end tags count too
    EXPECT_NE (parseXmlSafely (enough.toRawUTF8(), enough.getNumBytesAsUTF8()), nullptr);

    // Self-referring and fanned-out entities: JUCE's reader would recurse or spin for ever.
    const char laugh[] = "<!DOCTYPE ChorusParams [ <!ENTITY a \"&b;&b;\"> <!ENTITY b \"xx\"> ]>"
                         "<ChorusParams presetName=\"&a;\"/>";
    EXPECT_EQ (parseXmlSafely (laugh, sizeof (laugh) - 1), nullptr);
}

TEST_F (HostState, NonFiniteValuesTakeTheParameterDefault)
{
    VornelChorusAudioProcessor p;
    // The three start away from their defaults, so a fallback to the default cannot be confused
    // with a value left alone. -1e999 is beyond the range of a double and becomes minus infinity.
    // Rate shows that bad values do not spoil a good one beside them.
    setPlain (p, "Mix", 10.0f);
    setPlain (p, "Depth", 10.0f);
    setPlain (p, "Time", 10.0f);
    const auto blob = blobOf (R"(<ChorusParams presetName="">)"
                              R"(<PARAM id="Mix" value="nan"/><PARAM id="Depth" value="inf"/>)"
                              R"(<PARAM id="Time" value="-1e999"/><PARAM id="Rate" value="2.5"/></ChorusParams>)");
    p.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_FLOAT_EQ (plainValue (p, "Mix"), 50.0f);
    EXPECT_FLOAT_EQ (plainValue (p, "Depth"), 60.0f);
    EXPECT_NEAR (plainValue (p, "Time"), 2.96f, 1e-5f);
    EXPECT_NEAR (plainValue (p, "Rate"), 2.5f, 1e-5f);
    EXPECT_FLOAT_EQ (p.engine.mix.load(), 0.5f);

    // Exponents too long for JUCE's number reader (it would overflow an int on them).
    struct Case { const char* text; float mix; };
    // The results follow the arithmetic, however long the exponent: a zero mantissa stays 0, a
    // huge negative exponent gives 0, and an exponent of many zeros and a 1 makes 5 times 10, or
    // 50.
    const Case exponents[] = {
        { "1e99999999999", 50.0f },           // infinite: the default
        { "-4.18e-1815063476562", 0.0f },
        { "0e99999999999", 0.0f },
        { "5e+0000000000000000000001", 50.0f }, // leading zeros do not count
    };
    for (const auto& c : exponents)
    {
        setPlain (p, "Mix", 10.0f);
        const auto withExponent = blobOf (juce::String ("<ChorusParams presetName=\"\"><PARAM id=\"Mix\" value=\"")
                                          + c.text + "\"/></ChorusParams>");
        p.setStateInformation (withExponent.getData(), (int) withExponent.getSize());
        EXPECT_FLOAT_EQ (plainValue (p, "Mix"), c.mix) << c.text;
    }
}

// What a restore takes is what the next save writes, so a session saved twice is the same file,
// and a fresh instance given that save holds the same values. Each case is a value the parameter
// cannot hold as given, restored from XML text and from a legacy stream (whose floats reach the
// tree as numbers, where the tree's own comparison takes 4e-38 for 0).
TEST_F (HostState, FirstSaveAfterARestoreIsWhatTheParametersHold)
{
    struct Case { const char* id; float given; };
    const Case cases[] = {
        { "Mix", 4.52608557926802e-38f }, // near 0, off the 1 % grid
        { "Mix", 1e-17f },
        { "Mix", 37.4f },                 // off the grid
        { "Mix", 250.0f },                // out of range
        { "Time", 5.781880778069056e-39f }, // subnormal: would not come back the same
        { "Time", 1e-40f },
        { "Time", -3.0f },
        { "Rate", std::nextafter (2.5f, 3.0f) },
    };
    const char* legacyOrder[] = { "Time", "Rate", "Depth", "Feedback", "Mix", "Bypass", "Stereo" };
    // Runs parallel to legacyOrder: the value at position i belongs to the parameter named there.
    // The stream loop swaps in c.given for the tested parameter and leaves the other six at these.
    const float legacyDefaults[] = { 2.96f, 1.0f, 60.0f, 0.0f, 50.0f, 0.0f, 1.0f };

    for (const auto& c : cases)
    {
        juce::MemoryOutputStream legacy;
        legacy.write ("Kelv", 4);
        legacy.writeInt (1);
        legacy.write ("x\0A preset\0", 11);
        legacy.writeInt (0);
        for (int i = 0; i < 7; ++i)
            legacy.writeFloat (std::strcmp (legacyOrder[i], c.id) == 0 ? c.given : legacyDefaults[i]);

        // Nine significant digits are enough to bring back any float exactly, so the text carries
        // the same number as the stream. Mix at 250 is a special case: a legacy stream with an
        // out-of-range float is refused whole, as LegacyStreamTests.cpp requires, so that instance
        // keeps its starting values and its saves must still agree.
        const juce::MemoryBlock restored[] = {
            blobOf (juce::String ("<ChorusParams presetName=\"\"><PARAM id=\"") + c.id + "\" value=\""
                    + juce::String::formatted ("%.9g", (double) c.given) + "\"/></ChorusParams>"),
            legacy.getMemoryBlock(),
        };
        for (const auto& blob : restored)
        {
            SCOPED_TRACE (juce::String (c.id) + " = " + juce::String::formatted ("%.9g", (double) c.given)
                          + (&blob == restored ? " (XML)" : " (legacy)"));
            VornelChorusAudioProcessor p, fresh;
            p.setStateInformation (blob.getData(), (int) blob.getSize());
            const auto first = stateOf (p);
            EXPECT_EQ (stateOf (p), first);

            fresh.setStateInformation (first.getData(), (int) first.getSize());
            EXPECT_EQ (stateOf (fresh), first);
            for (int i = 0; i < p.getParameters().size(); ++i)
                EXPECT_EQ (p.getParameters()[i]->getValue(), fresh.getParameters()[i]->getValue()) << i;
        }
    }
}

TEST_F (HostState, RestoreNotifiesTheOpenEditorsListeners)
{
    struct Counter : PresetManager::Listener
    {
        int changes = 0;
        void currentPresetChanged() override { ++changes; }
    };

    VornelChorusAudioProcessor p;
    PresetManager manager (p);
    // counter is declared after manager and so destroyed before it; removing it at the end keeps
    // manager from holding a pointer to a dead listener.
    Counter counter;
    manager.addListener (&counter);

    const auto good = blobOf (R"(<ChorusParams presetName="/a.xml"/>)");
    p.setStateInformation (good.getData(), (int) good.getSize());
    EXPECT_EQ (counter.changes, 1);
    // Magic with nothing behind it is refused, and a refusal must not notify the listener.
    p.setStateInformation ("VC2!", 4);
    EXPECT_EQ (counter.changes, 1);
    manager.removeListener (&counter);
}

// A host may restore on its own thread while the editor reads the preset path and copies the state.
TEST_F (HostState, RestoreOnAnotherThreadWhileTheEditorReads)
{
    VornelChorusAudioProcessor p;
    const auto first = blobOf (R"(<ChorusParams presetName="/presets/First.xml"><PARAM id="Mix" value="10.0"/></ChorusParams>)");
    const auto second = blobOf (R"(<ChorusParams presetName="/presets/Second.xml"><PARAM id="Mix" value="90.0"/></ChorusParams>)");

    std::atomic<bool> done { false };
    std::thread host ([&]
    {
        // 300 passes end on i = 299, an odd number, so the last blob restored is second; the final
        // checks rely on that.
        for (int i = 0; i < 300; ++i)
        {
            const auto& blob = (i % 2 == 0) ? first : second;
            p.setStateInformation (blob.getData(), (int) blob.getSize());
        }
        done = true;
    });

    // Problems are counted, not asserted: an ASSERT that returned before join would destroy a
    // joinable std::thread, and that terminates the program.
    int bad = 0;
    while (! done)
    {
        const auto path = p.getCurrentPresetPath().getFileName();
        // An empty path is fine until the first restore lands; after that it has to be one of the
        // two whole names, not a mixture.
        if (path.isNotEmpty() && path != "First.xml" && path != "Second.xml")
            ++bad;
        const auto copy = p.copyState();
        const auto live = p.getPresetState();
        if (! copy.isValid() || ! live.isValid())
            ++bad;
    }
    host.join();
    EXPECT_EQ (bad, 0);
    EXPECT_EQ (p.getCurrentPresetPath(), juce::File ("/presets/Second.xml"));
    EXPECT_FLOAT_EQ (plainValue (p, "Mix"), 90.0f);
}
