// The state a host keeps in its session: it comes back byte for byte, it can be restored while
// audio runs, and a damaged one never takes the host down.

#include "ConformanceSupport.h"
#include "support/TestFolders.h"

#include <cstring>

using namespace conformance;

namespace
{
void playBlocks (juce::AudioPluginInstance& instance, int numBlocks, int block = 512)
{
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    TestSignal signal (44100.0);
    for (int i = 0; i < numBlocks; ++i)
    {
        signal.fill (buffer, block);
        instance.processBlock (buffer, midi);
    }
}

std::string soundAfterPlaying (juce::AudioPluginInstance& instance)
{
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    TestSignal signal (44100.0);
    for (int i = 0; i < 8; ++i)
    {
        signal.fill (buffer, 512);
        instance.processBlock (buffer, midi);
        if (auto problem = firstUnsoundSample (buffer, 512); ! problem.empty())
            return problem;
    }
    return {};
}

juce::String parameterTexts (juce::AudioPluginInstance& instance)
{
    juce::StringArray texts;
    for (auto* p : vornel::host::pluginParameters (instance))
        texts.add (p->getName (100) + "=" + p->getCurrentValueAsText());
    texts.sortNatural();
    return texts.joinIntoString ("|");
}
} // namespace

using ConformanceState = ConformanceTest;

// Saved, restored into a fresh instance and saved again, a state is the same to the byte: at the
// defaults and at random values.
TEST_P (ConformanceState, SaveRestoreSaveIsByteIdentical)
{
    for (juce::int64 seed : { 0, 1, 2, 3 })
    {
        SCOPED_TRACE ("parameter set " + std::to_string (seed));
        auto first = load();
        ASSERT_NE (first, nullptr);
        applyParameterValues (*first, parameterValues (*first, seed));
        // Hosted LV2 plug-ins take parameter changes with the next block.
        playBlocks (*first, 1);
        const auto saved = stateOf (*first);
        ASSERT_GT (saved.getSize(), 8u);

        auto second = load();
        ASSERT_NE (second, nullptr);
        // JUCE's LV2 host sends its own parameter values on the first block; a DAW restores the
        // state after that with the session.
        playBlocks (*second, 1);
        second->setStateInformation (saved.getData(), (int) saved.getSize());
        const auto again = stateOf (*second);
        EXPECT_EQ (again, saved);

        // Restoring it once more changes nothing either.
        second->setStateInformation (again.getData(), (int) again.getSize());
        EXPECT_EQ (stateOf (*second), saved);
        EXPECT_EQ (soundAfterPlaying (*second), "");
    }
}

// A default preset that the plug-in applies while it is constructed ("New Sound.xml" of the
// factory folder here) is what the host shows, not the defaults of the plug-in's description.
TEST_P (ConformanceState, APresetAppliedAtConstructionIsWhatTheHostSees)
{
    auto first = load();
    ASSERT_NE (first, nullptr);
    applyParameterValues (*first, parameterValues (*first, 7));
    playBlocks (*first, 1);
    const auto hostState = stateOf (*first);
    const auto pluginState = isVst3() ? vornel::host::vst3ComponentState (hostState) : vornel::host::lv2PluginState (hostState);
    auto xml = juce::AudioProcessor::getXmlFromBinary (pluginState.getData(), (int) pluginState.getSize());
    ASSERT_NE (xml, nullptr);
    xml->setAttribute ("presetName", "");

    const auto newSound = testing_support::factoryPresetFolder (bundle().title).getChildFile ("New Sound.xml");
    ASSERT_TRUE (newSound.getParentDirectory().createDirectory());
    ASSERT_TRUE (xml->writeTo (newSound));
    struct Removal
    {
        juce::File file;
        ~Removal() { file.deleteFile(); }
    } removal { newSound };

    // What the host shows once the same values come from a restored session instead.
    auto restored = load();
    ASSERT_NE (restored, nullptr);
    playBlocks (*restored, 1);
    restored->setStateInformation (hostState.getData(), (int) hostState.getSize());
    playBlocks (*restored, 2);

    auto second = load();
    ASSERT_NE (second, nullptr);
    playBlocks (*second, 2);
    const auto expected = vornel::host::pluginParameters (*restored);
    const auto shown = vornel::host::pluginParameters (*second);
    ASSERT_EQ (shown.size(), expected.size());
    for (int i = 0; i < shown.size(); ++i)
        EXPECT_NEAR (shown[i]->getValue(), expected[i]->getValue(), 1e-6f) << expected[i]->getName (100);
}

// The message thread restores states while the audio thread keeps processing; the last restore wins.
TEST_P (ConformanceState, RestoreWhileProcessing)
{
    auto instance = load (44100.0, 64);
    ASSERT_NE (instance, nullptr);

    std::vector<juce::MemoryBlock> states;
    for (juce::int64 seed : { 11, 12, 13 })
    {
        applyParameterValues (*instance, parameterValues (*instance, seed));
        playBlocks (*instance, 1, 64);
        states.push_back (stateOf (*instance));
    }

    AudioThread audio (*instance, 2, 64, 44100.0);
    for (int i = 0; i < 60; ++i)
    {
        const auto& state = states[(size_t) i % states.size()];
        instance->setStateInformation (state.getData(), (int) state.getSize());
        audio.waitForBlocks (2);
    }
    // Neither the state held before the loop nor the one it ended on, so an ignored restore shows.
    const auto& last = states.front();
    instance->setStateInformation (last.getData(), (int) last.getSize());
    audio.waitForBlocks (4);
    audio.stop();

    EXPECT_EQ (audio.problem(), "");
    EXPECT_GT (audio.blocksProcessed(), 100);
    EXPECT_EQ (stateOf (*instance), last);
}

namespace
{
// The trailer that JUCE's VST3 wrapper appends to the plug-in's own state:
// int64 0, private data, int64 size of the private data, "JUCEPrivateData".
constexpr const char* trailerId = "JUCEPrivateData";
constexpr size_t trailerIdSize = 15;

void setTrailerLength (juce::MemoryBlock& blob, juce::uint64 length)
{
    auto* at = static_cast<char*> (blob.getData()) + blob.getSize() - trailerIdSize - sizeof (juce::uint64);
    length = juce::ByteOrder::swapIfBigEndian (length);
    std::memcpy (at, &length, sizeof (length));
}

juce::MemoryBlock bytes (const std::string& s) { return juce::MemoryBlock (s.data(), s.size()); }

juce::MemoryBlock withTrailer (juce::MemoryBlock front, const juce::MemoryBlock& privateData, juce::uint64 length)
{
    juce::MemoryOutputStream out;
    out.write (front.getData(), front.getSize());
    out.writeInt64 (0);
    out.write (privateData.getData(), privateData.getSize());
    out.writeInt64 ((juce::int64) length);
    out.write (trailerId, trailerIdSize);
    return out.getMemoryBlock();
}

// Truncations, and 200 copies with a few bytes changed, more often near the end (where the VST3
// wrapper's trailer is) than elsewhere.
std::vector<std::pair<std::string, juce::MemoryBlock>> randomlyDamaged (const juce::MemoryBlock& valid)
{
    std::vector<std::pair<std::string, juce::MemoryBlock>> cases;
    const auto size = valid.getSize();
    for (size_t cut = 0; cut <= size; cut += std::max<size_t> (1, size / 40))
        cases.push_back ({ "truncated to " + std::to_string (cut), juce::MemoryBlock (valid.getData(), cut) });

    juce::Random random (8);
    for (int i = 0; i < 200; ++i)
    {
        auto blob = valid;
        auto* data = static_cast<juce::uint8*> (blob.getData());
        for (int k = 1 + random.nextInt (4); --k >= 0;)
        {
            const auto at = random.nextBool() ? (size_t) random.nextInt ((int) size)
                                              : size - 1 - (size_t) random.nextInt ((int) std::min<size_t> (40, size));
            data[at] = (juce::uint8) random.nextInt (256);
        }
        cases.push_back ({ "random damage " + std::to_string (i), blob });
    }
    return cases;
}

// Damaged versions of a valid component state: the trailer's length field with sizes that do not
// fit, truncations, private data that is not what the wrapper writes, and random damage.
std::vector<std::pair<std::string, juce::MemoryBlock>> damagedStates (const juce::MemoryBlock& valid)
{
    std::vector<std::pair<std::string, juce::MemoryBlock>> cases;
    const auto size = (juce::uint64) valid.getSize();

    for (juce::uint64 length : { size, size - 23, size - 30, size - 31, size - 32, size + 1, (juce::uint64) 1 << 31,
                                 (juce::uint64) 1 << 32, (juce::uint64) 1 << 63, ~(juce::uint64) 0,
                                 (juce::uint64) 0x7fffffff, (juce::uint64) 0xfffffff0 })
    {
        auto blob = valid;
        setTrailerLength (blob, length);
        cases.push_back ({ "trailer length " + std::to_string (length), blob });
    }

    // The identifier with little or nothing in front of it.
    for (int prefix : { 0, 1, 7, 8, 15, 16, 24 })
    {
        juce::MemoryOutputStream out;
        for (int i = 0; i < prefix; ++i)
            out.writeByte (i % 3 == 0 ? 0 : (char) 0xff);
        out.write (trailerId, trailerIdSize);
        cases.push_back ({ "identifier after " + std::to_string (prefix) + " bytes", out.getMemoryBlock() });
    }

    // Private data that fits but is hostile to a value-tree reader.
    const auto front = bytes ("VC2!");
    juce::MemoryOutputStream hugeChildren;
    hugeChildren.writeString ("JUCEPrivateData");
    hugeChildren.writeCompressedInt (0);
    hugeChildren.writeCompressedInt (0x7fffffff);
    juce::MemoryOutputStream hugeArray;
    hugeArray.writeString ("JUCEPrivateData");
    hugeArray.writeCompressedInt (1);
    hugeArray.writeString ("Bypass");
    hugeArray.writeCompressedInt (1);
    hugeArray.writeByte (7); // an array of...
    hugeArray.writeCompressedInt (0x7fffffff); // ...two billion values
    juce::MemoryOutputStream hugeBinary;
    hugeBinary.writeString ("JUCEPrivateData");
    hugeBinary.writeCompressedInt (1);
    hugeBinary.writeString ("Bypass");
    hugeBinary.writeCompressedInt (0x7fffffff);
    hugeBinary.writeByte (8); // binary data of two gigabytes
    juce::MemoryOutputStream deepChildren;
    for (int i = 0; i < 200000; ++i)
    {
        deepChildren.writeString ("c");
        deepChildren.writeCompressedInt (0);
        deepChildren.writeCompressedInt (1);
    }
    for (auto* hostile : { &hugeChildren, &hugeArray, &hugeBinary, &deepChildren })
    {
        const auto data = hostile->getMemoryBlock();
        cases.push_back ({ "hostile private data", withTrailer (front, data, data.getSize()) });
        cases.push_back ({ "hostile private data after a state", withTrailer (valid, data, data.getSize()) });
    }

    for (auto& damaged : randomlyDamaged (valid))
        cases.push_back (std::move (damaged));
    return cases;
}
} // namespace

// A damaged session must neither crash the host nor make the plug-in read outside the data; the
// instance plays on and still takes a valid state. Through VST3 the damage reaches the plug-in's
// component (the wrapper's trailer included); through LV2 it is in the plug-in's state string
// inside the host's Turtle text (damage to the Turtle itself would test the host's parser).
TEST_P (ConformanceState, DamagedStatesAreSurvived)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    applyParameterValues (*instance, parameterValues (*instance, 5));
    playBlocks (*instance, 1);
    const auto hostState = stateOf (*instance);

    std::vector<std::pair<std::string, juce::MemoryBlock>> cases;
    if (isVst3())
    {
        const auto valid = vornel::host::vst3ComponentState (hostState);
        ASSERT_GT (valid.getSize(), 31u);
        ASSERT_EQ (std::memcmp (static_cast<const char*> (valid.getData()) + valid.getSize() - trailerIdSize,
                                trailerId, trailerIdSize),
                   0)
            << "the wrapper no longer appends its trailer";
        for (auto& [what, blob] : damagedStates (valid))
            cases.push_back ({ what, vornel::host::vst3HostStateFor (blob.getData(), blob.getSize()) });
    }
    else
    {
        const auto valid = vornel::host::lv2PluginState (hostState);
        ASSERT_GT (valid.getSize(), 8u);
        for (auto& [what, blob] : randomlyDamaged (valid))
            cases.push_back ({ what, vornel::host::lv2HostStateWith (hostState, blob.getData(), blob.getSize()) });
    }

    for (const auto& [what, blob] : cases)
    {
        SCOPED_TRACE (what);
        instance->setStateInformation (blob.getData(), (int) blob.getSize());
        ASSERT_EQ (soundAfterPlaying (*instance), "");
    }

    auto fresh = load();
    ASSERT_NE (fresh, nullptr);
    playBlocks (*fresh, 1);
    fresh->setStateInformation (hostState.getData(), (int) hostState.getSize());
    instance->setStateInformation (hostState.getData(), (int) hostState.getSize());
    EXPECT_EQ (stateOf (*instance), stateOf (*fresh));
}

// A trailer whose length does not fit is ignored, and the plug-in's own state in front of it still
// comes back: a damaged trailer loses none of the user's settings. The measure is the same state
// restored intact: a parameter that moves others (a trigger stepping a mode) leaves JUCE's host
// showing the value it set, not the one the plug-in holds and saves.
using ConformanceVst3Trailer = ConformanceTest;

TEST_P (ConformanceVst3Trailer, DamagedLengthKeepsThePluginState)
{
    auto source = load();
    ASSERT_NE (source, nullptr);
    applyParameterValues (*source, parameterValues (*source, 9));
    const auto valid = vornel::host::vst3ComponentState (stateOf (*source));
    ASSERT_GT (valid.getSize(), 31u);
    auto intact = load();
    ASSERT_NE (intact, nullptr);
    const auto intactState = vornel::host::vst3HostStateFor (valid.getData(), valid.getSize());
    intact->setStateInformation (intactState.getData(), (int) intactState.getSize());

    for (juce::uint64 length : { (juce::uint64) valid.getSize(), (juce::uint64) 1 << 40, ~(juce::uint64) 0 })
    {
        SCOPED_TRACE ("trailer length " + std::to_string (length));
        auto blob = valid;
        setTrailerLength (blob, length);
        auto target = load();
        ASSERT_NE (target, nullptr);
        const auto wrapped = vornel::host::vst3HostStateFor (blob.getData(), blob.getSize());
        target->setStateInformation (wrapped.getData(), (int) wrapped.getSize());
        EXPECT_EQ (parameterTexts (*target), parameterTexts (*intact));
    }
}

INSTANTIATE_TEST_SUITE_P (Bundles, ConformanceState, testing::ValuesIn (allCases()), caseName);
INSTANTIATE_TEST_SUITE_P (Bundles, ConformanceVst3Trailer, testing::ValuesIn (casesIn (Format::vst3)), caseName);
