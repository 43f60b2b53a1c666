// Raw state blobs as a host hands them to setStateInformation, for each plug-in (one program per
// plug-in, state_fuzz_<Target>). A state that is taken comes back the same when saved and
// restored into another instance; a blob that is neither a legacy stream nor XML rooted in the
// plug-in's state type changes nothing; every parameter stays finite and in range and the output
// stays sound either way.
//
//   scripts/fuzz.sh --time 600 state_fuzz_VornelChorus

#include "shared/frame/PluginFrame.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <unistd.h>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
constexpr int blockSize = 256;

void check (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "state_fuzz: %s\n", what);
        std::abort();
    }
}

juce::MemoryBlock stateOf (juce::AudioProcessor& processor)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    return blob;
}

std::unique_ptr<juce::AudioProcessor> makePrepared()
{
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    processor->enableAllBuses();
    processor->setRateAndBufferSizeDetails (44100.0, blockSize);
    processor->prepareToPlay (44100.0, blockSize);
    return processor;
}

struct Fixture
{
    Fixture()
    {
        processor = makePrepared();
        mirror = makePrepared();
        baseline = stateOf (*processor);
        if (auto* frame = dynamic_cast<PluginFrame*> (processor.get()))
            stateType = frame->stateType;
    }

    juce::ScopedJuceInitialiser_GUI juceRuntime;
    std::unique_ptr<juce::AudioProcessor> processor, mirror;
    juce::MemoryBlock baseline;
    juce::String stateType;
};

Fixture& fixture()
{
    // Kept for the whole run: destructors would write settings while the fuzzer exits.
    static Fixture* instance = new Fixture();
    return *instance;
}

void checkSoundAndInRange (juce::AudioProcessor& processor)
{
    for (auto* p : processor.getParameters())
        check (std::isfinite (p->getValue()) && p->getValue() >= 0.0f && p->getValue() <= 1.0f,
               "a parameter is not finite or out of range after a restore");

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int b = 0; b < 2; ++b)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            buffer.setSample (0, i, (float) std::sin (0.05 * (b * blockSize + i)));
            buffer.setSample (1, i, i == 0 ? 1.0f : 0.0f);
        }
        processor.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                check (std::isfinite (buffer.getSample (ch, i)), "the output is not finite after a restore");
    }
}

// The name of the root element of the XML after a "VC2!" header, read without an XML parser (the
// check must not lean on the parser it checks): the first tag that is not a declaration, a
// comment or a document type. Empty when there is none.
juce::String rootTagName (const std::uint8_t* data, std::size_t size)
{
    const auto* text = reinterpret_cast<const char*> (data);
    std::size_t i = 8;
    // As JUCE's reader does, the terminator is looked for after the opening: "<?>" opens an
    // instruction that a later "?>" closes.
    auto skipPast = [&] (std::size_t opening, const char* end)
    {
        const auto len = std::strlen (end);
        i += opening;
        while (i + len <= size && std::memcmp (text + i, end, len) != 0)
            ++i;
        i += len;
    };
    while (i < size)
    {
        if (text[i] == 0)
            return {};
        if (text[i] != '<') { ++i; continue; }
        if (i + 1 < size && text[i + 1] == '?') { skipPast (2, "?>"); continue; }
        if (i + 3 < size && std::memcmp (text + i, "<!--", 4) == 0) { skipPast (4, "-->"); continue; }
        if (i + 1 < size && text[i + 1] == '!') { skipPast (2, ">"); continue; }
        // JUCE's reader allows white space after the '<'; a name runs over letters, digits,
        // '_', '-', ':', '.' and anything outside ASCII.
        ++i;
        while (i < size && std::isspace ((unsigned char) text[i]))
            ++i;
        std::size_t end = i;
        for (; end < size; ++end)
        {
            const auto c = (unsigned char) text[end];
            if (c < 0x80 && ! std::isalnum (c) && c != '_' && c != '-' && c != ':' && c != '.')
                break;
        }
        return juce::String::fromUTF8 (text + i, (int) (end - i));
    }
    return {};
}

// Seeds that only the running plug-in can make: its own state at the defaults and at random
// values, and a legacy stream with one float per parameter. Written when VORNEL_FUZZ_SEED_DIR is set.
void writeSeeds (const juce::File& folder)
{
    folder.createDirectory();
    auto& f = fixture();
    folder.getChildFile ("own_default").replaceWithData (f.baseline.getData(), f.baseline.getSize());
    juce::Random random (1);
    for (int k = 0; k < 3; ++k)
    {
        for (auto* p : f.mirror->getParameters())
            p->setValueNotifyingHost (random.nextFloat());
        const auto state = stateOf (*f.mirror);
        folder.getChildFile ("own_random_" + juce::String (k)).replaceWithData (state.getData(), state.getSize());
    }
    juce::MemoryOutputStream legacy;
    legacy.write ("Kelv", 4);
    legacy.writeInt (1);
    legacy.write ("seed\0A preset\0", 14);
    legacy.writeInt (0);
    for (auto* p : f.mirror->getParameters())
        legacy.writeFloat (p->getValue());
    folder.getChildFile ("own_legacy").replaceWithData (legacy.getData(), legacy.getDataSize());
    f.mirror->setStateInformation (f.baseline.getData(), (int) f.baseline.getSize());
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Settings and presets go to a private temporary folder, never the user's.
    char pattern[] = "/tmp/vornel-state-fuzz-XXXXXX";
    const char* root = ::mkdtemp (pattern);
    if (root == nullptr)
        std::abort();
    for (const char* variable : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DOCUMENTS_DIR" })
        ::setenv (variable, root, 1);
    fixture();
    if (const char* seeds = std::getenv ("VORNEL_FUZZ_SEED_DIR"))
        writeSeeds (juce::File (seeds));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;
    auto& f = fixture();
    f.processor->setStateInformation (f.baseline.getData(), (int) f.baseline.getSize());
    check (stateOf (*f.processor) == f.baseline, "the baseline state does not come back");

    f.processor->setStateInformation (data, (int) size);
    const auto after = stateOf (*f.processor);
    checkSoundAndInRange (*f.processor);

    // Only a "VC2!" blob whose XML root is the plug-in's state type, or a legacy stream, may be taken.
    const bool legacy = size >= 4 && std::memcmp (data, "Kelv", 4) == 0;
    const bool xmlOfThisPlugin = size > 8 && std::memcmp (data, "VC2!", 4) == 0
                                 && rootTagName (data, size).equalsIgnoreCase (f.stateType);
    if (! legacy && ! xmlOfThisPlugin)
        check (after == f.baseline, "a blob that is no state of this plug-in changed the state");

    if (after != f.baseline)
    {
        // Taken: restored into another instance it gives the same parameter values, that
        // instance saves it byte for byte, and so does this one.
        f.mirror->setStateInformation (after.getData(), (int) after.getSize());
        const auto& a = f.processor->getParameters();
        const auto& b = f.mirror->getParameters();
        for (int i = 0; i < a.size(); ++i)
            check (a[i]->getValue() == b[i]->getValue(), "an accepted state comes back with other values");
        checkSoundAndInRange (*f.mirror);

        const auto saved = stateOf (*f.mirror);
        check (saved == after, "an accepted state does not come back byte for byte");
        f.processor->setStateInformation (saved.getData(), (int) saved.getSize());
        check (stateOf (*f.processor) == saved, "a saved state does not come back byte for byte");
        f.mirror->setStateInformation (f.baseline.getData(), (int) f.baseline.getSize());
    }
    return 0;
}
