/*
 * Checks the crusher processor: parameter table, curves and texts, the values stored in the
 * engine, latency, channel layouts and both kinds of saved state. The fixture builds one processor
 * per test, and setPlain moves its parameters in plain units. The effects are then read from the
 * engine's atomics, from the raw parameter values or from an impulse sent through the audio
 * callbacks. The state test needs further processors, so that a load is seen on one that still has
 * its defaults.
 */
#include "plugins/crusher/CrusherProcessor.h"
#include "support/ProcessorTestSupport.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

using testing_support::param;
using testing_support::setPlain;

namespace
{
// Gives the plain value, not the normalised position: Bits at its top reads 16, not 1. The ID must
// exist, as the pointer behind it is used unchecked.
float rawValue (PluginFrame& p, const char* id)
{
    return p.parameters.getRawParameterValue (id)->load();
}
} // namespace

class CrusherProcessor : public testing_support::FreshFolders
{
protected:
    VornelCrusherAudioProcessor p;
};

TEST_F (CrusherProcessor, ParametersAsTheHostSeesThem)
{
    testing_support::expectParameterTable (p);
    for (auto* parameter : p.getParameters())
        EXPECT_FALSE (parameter->isMetaParameter()) << parameter->getName (100);
    // None of the nine rows is labelled "Bool", so every parameter has a slot.
    EXPECT_EQ (p.getNumMidiLearnSlots(), 9);
    EXPECT_EQ (p.getName(), "Vornel Crusher");
    EXPECT_EQ (p.getStateType(), "CrusherParams");
}

TEST_F (CrusherProcessor, RateAndBiasMappingsAndTexts)
{
    auto& rate = param (p, "Rate");
    // The middle is that of a fourth-power curve: the fourth roots of 44.1 and 44100 are about
    // 2.577 and 14.491, their mean is 8.534, and its fourth power is about 5304.5.
    EXPECT_NEAR (rate.convertFrom0to1 (0.5f), 5304.5f, 0.1f);
    EXPECT_NEAR (rate.convertFrom0to1 (0.0f), 44.1f, 1e-4f);
    EXPECT_NEAR (rate.convertTo0to1 (5304.5f), 0.5f, 1e-5f);
    EXPECT_EQ (rate.getText (rate.convertTo0to1 (44.1f), 20), "44");
    // The text is rounded, not cut: 8000.7 reads "8001" and 8000.3 reads "8000".
    EXPECT_EQ (rate.getText (rate.convertTo0to1 (8000.7f), 20), "8001");
    EXPECT_EQ (rate.getText (rate.convertTo0to1 (8000.3f), 20), "8000");
    EXPECT_EQ (rate.getText (rate.convertTo0to1 (44100.0f), 20), "44100");

    auto& bias = param (p, "Bias");
    // 0.125 is 0.5 cubed.
    EXPECT_NEAR (bias.convertFrom0to1 (0.5f), 0.125f, 1e-6f);
    EXPECT_EQ (bias.getText (bias.convertTo0to1 (0.25f), 20), "0.250");
    EXPECT_EQ (bias.getText (0.0f, 20), "0.000");

    for (const char* id : { "Bypass", "ULaw" })
    {
        EXPECT_EQ (param (p, id).getText (0.0f, 20), "Off") << id;
        EXPECT_EQ (param (p, id).getText (1.0f, 20), "On") << id;
    }
}

TEST_F (CrusherProcessor, CallbacksStoreIntoTheEngine)
{
    struct Case
    {
        const char* id;
        float plain;
        // A function, not a number, because the engine must be read after the parameter has been
        // set; a value taken while the table is built would be the old one.
        std::function<float()> stored;
        float expected;
    };
    // The order matters for Bypass: it starts at 1, so going to 0 first makes both steps a real
    // change.
    const Case cases[] = {
        { "Bias", 0.125f, [&] { return p.engine.bias.load(); }, 0.125f },
        { "Bits", 5.0f, [&] { return p.engine.bits.load(); }, 5.0f },
        { "Dither", 0.4f, [&] { return p.engine.dither.load(); }, 0.4f },
        { "InputFilter", -12.0f, [&] { return p.engine.inputFilterShift.load(); }, -12.0f },
        { "OutputFilter", 24.0f, [&] { return p.engine.outputFilterShift.load(); }, 24.0f },
        { "Rate", 5304.5f, [&] { return p.engine.rate.load(); }, 5304.5f },
        { "Mix", 30.0f, [&] { return p.engine.mix.load(); }, 0.3f },
        { "Bypass", 0.0f, [&] { return p.engine.bypassed.load() ? 1.0f : 0.0f; }, 1.0f },
        { "Bypass", 1.0f, [&] { return p.engine.bypassed.load() ? 1.0f : 0.0f; }, 0.0f },
        { "ULaw", 1.0f, [&] { return p.engine.quantisers[1].muLaw.load() ? 1.0f : 0.0f; }, 1.0f },
    };
    for (const auto& c : cases)
    {
        setPlain (p, c.id, c.plain);
        // Allows a thousandth of the expected value, about 5.3 for the rate of 5304.5; the added
        // 1e-6 leaves room where 0 is expected.
        EXPECT_NEAR (c.stored(), c.expected, 1e-3f * std::abs (c.expected) + 1e-6f) << c.id << " " << c.plain;
    }
    // The last case left ULaw on and looked at quantisers[1]; the one parameter has to reach this
    // one too.
    EXPECT_TRUE (p.engine.quantisers[0].muLaw.load());
}

// The dry path and the bypassed signal are 65 samples late at every rate: reported as latency,
// and the host's bypass delays by the same.
TEST_F (CrusherProcessor, LatencyIsTheDryDelayAndHostBypassKeepsIt)
{
    // The latency has to be reported even before the first prepareToPlay.
    EXPECT_EQ (p.getLatencySamples(), 65);
    p.enableAllBuses();
    for (double rate : { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
    {
        p.prepareToPlay (rate, 256);
        EXPECT_EQ (p.getLatencySamples(), 65) << rate;

        // Two ways to the same dry signal: first the host's bypass with the effect on, then the
        // normal callback with the effect switched off. The impulse at 3 has to land at 3 + 65 =
        // 68 both times. It leaves well before the 512 samples end, so the first pass can't spill
        // into the second.
        for (bool hostBypass : { true, false })
        {
            setPlain (p, "Bypass", hostBypass ? 1.0f : 0.0f);
            juce::AudioBuffer<float> buffer (2, 512);
            buffer.clear();
            buffer.setSample (0, 3, 1.0f);
            buffer.setSample (1, 3, -1.0f);
            juce::MidiBuffer midi;
            if (hostBypass)
                p.processBlockBypassed (buffer, midi);
            else
                p.processBlock (buffer, midi);
            EXPECT_EQ (buffer.getSample (0, 68), 1.0f) << rate << " host bypass " << hostBypass;
            EXPECT_EQ (buffer.getSample (1, 68), -1.0f) << rate << " host bypass " << hostBypass;
            EXPECT_EQ (buffer.getMagnitude (0, 0, 68), 0.0f) << rate;
            // Samples 69 to 511 must be silent as well: the impulse comes out as a single sample,
            // with no tail.
            EXPECT_EQ (buffer.getMagnitude (0, 69, 512 - 69), 0.0f) << rate;
        }
        // Puts the effect back on before prepareToPlay runs for the next rate.
        setPlain (p, "Bypass", 1.0f);
    }
}

TEST_F (CrusherProcessor, MonoOrStereoOnly)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool supported;
    };
    // Mono to stereo is accepted although the channel counts differ, while four channels in are
    // refused even when the output is stereo.
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },         { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), true },       { Set::create5point1(), Set::create5point1(), false },
        { Set::quadraphonic(), Set::stereo(), false },
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.supported) << c.in.getDescription() << " to " << c.out.getDescription();
    }
}

TEST_F (CrusherProcessor, LegacyStreamSetsEightValuesAndLeavesULaw)
{
    // Moved away from its default of 0. The stream has eight floats and none for ULaw, so a load
    // that reset what the stream lacks would show here.
    setPlain (p, "ULaw", 1.0f);
    const auto stream = testing_support::legacyStream ({ 0.5f, 8.0f, 0.25f, -12.0f, 7.0f, 2000.0f, 40.0f, 0.0f }, "Grit");
    p.setStateInformation (stream.getData(), (int) stream.getSize());
    const std::pair<const char*, float> expected[] = {
        { "Bias", 0.5f }, { "Bits", 8 }, { "Dither", 0.25f }, { "InputFilter", -12 }, { "OutputFilter", 7 },
        { "Rate", 2000 }, { "Mix", 40 }, { "Bypass", 0 }, { "ULaw", 1 },
    };
    for (auto [id, value] : expected)
        EXPECT_NEAR (rawValue (p, id), value, 1e-3f) << id;
    // The last float, 0, is Bypass, which the engine holds the other way round; the loaded values
    // must reach the engine, not just the parameters.
    EXPECT_TRUE (p.engine.bypassed.load());
    EXPECT_NEAR (p.engine.mix.load(), 0.4f, 1e-6f);
    EXPECT_EQ (p.getPresetState().getProperty ("presetName").toString(), "/Grit");
}

TEST_F (CrusherProcessor, HostStateRoundTripAndForeignRootsIgnored)
{
    // 3 and 1 differ from the defaults 16 and 0, so a load that did nothing could not pass.
    setPlain (p, "Bits", 3.0f);
    setPlain (p, "ULaw", 1.0f);
    juce::MemoryBlock saved;
    p.getStateInformation (saved);

    VornelCrusherAudioProcessor other;
    other.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (rawValue (other, "Bits"), 3.0f);
    EXPECT_EQ (rawValue (other, "ULaw"), 1.0f);
    EXPECT_TRUE (other.engine.quantisers[0].muLaw.load());

    // The same blob under another plug-in's root tag changes nothing.
    auto text = juce::String::fromUTF8 ((const char*) saved.getData() + 8, (int) saved.getSize() - 9);
    // The text is the XML alone: the 8 header bytes and the final zero were left out, hence the
    // size less 9. The new tag is one character shorter, so the header below is written afresh
    // with the new byte count.
    text = text.replace ("CrusherParams", "ChorusParams");
    juce::MemoryOutputStream foreign;
    foreign.write ("VC2!", 4);
    foreign.writeInt ((int) text.getNumBytesAsUTF8());
    foreign.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    foreign.writeByte (0);
    VornelCrusherAudioProcessor untouched;
    untouched.setStateInformation (foreign.getData(), (int) foreign.getDataSize());
    // Still the defaults, not the 3 and 1 that the blob carries.
    EXPECT_EQ (rawValue (untouched, "Bits"), 16.0f);
    EXPECT_EQ (rawValue (untouched, "ULaw"), 0.0f);
}
