/*
 * Checks the compressor processor: the parameter table, typed ratios, the conversion of values for
 * the engine, the latency and the legacy stream. The fixture holds one processor per test, so
 * every test starts from the defaults, and the latency test prepares that same processor again for
 * each sample rate.
 */
#include "plugins/compressor/CompressorProcessor.h"
#include "support/ProcessorTestSupport.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <cmath>

using testing_support::param;

class CompressorProcessor : public testing_support::FreshFolders
{
protected:
    VornelCompressorAudioProcessor p;
};

TEST_F (CompressorProcessor, ParametersAsTheHostSeesThem)
{
    testing_support::expectParameterTable (p);
}

TEST_F (CompressorProcessor, RatioTextsBothWays)
{
    auto& ratio = param (p, "Ratio");
    EXPECT_FLOAT_EQ (ratio.convertFrom0to1 (0.25f), 0.5f);
    EXPECT_EQ (ratio.getText (1.0f, 20), "inf : 1");
    struct Case { const char* typed; float amount; };
    // The ratio is 1 / (1 - amount), so "4" gives 1 - 1/4 = 0.75 and "inf" gives 1. Ratios below
    // 1, negative numbers and text that is no number end at 0.
    for (auto c : { Case { "inf", 1.0f }, Case { "Inf", 1.0f }, Case { "4", 0.75f }, Case { "1", 0.0f },
                    Case { "2.00 : 1", 0.5f }, Case { "0.5", 0.0f }, Case { "-3", 0.0f }, Case { "abc", 0.0f },
                    Case { "nan", 0.0f } })
        EXPECT_NEAR (ratio.convertFrom0to1 (ratio.getValueForText (c.typed)), c.amount, 1e-6f) << c.typed;
}

TEST_F (CompressorProcessor, CallbacksConvertChokeAndMix)
{
    auto set = [&] (const char* id, float plain) { param (p, id).setValueNotifyingHost (param (p, id).convertTo0to1 (plain)); };
    // The three points lie on a falling line of 0.18 dB per percent: 12 - 50 * 0.18 = 3, and 12 -
    // 100 * 0.18 = -6.
    for (auto [choke, db] : { std::pair { 0.0f, 12.0f }, { 50.0f, 3.0f }, { 100.0f, -6.0f } })
    {
        set ("Choke", choke);
        EXPECT_NEAR (p.engine.chokeDb.load(), db, 1e-5f) << choke;
    }
    set ("Mix", 30.0f);
    EXPECT_FLOAT_EQ (p.engine.mix.load(), 0.3f);
    set ("Bypass", 0.0f);
    EXPECT_TRUE (p.engine.effectOff.load());
    EXPECT_EQ (param (p, "Bypass").getCurrentValueAsText(), "Off");
}

TEST_F (CompressorProcessor, LatencyIsTheLookAheadAndHostBypassKeepsIt)
{
    p.enableAllBuses();
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        p.prepareToPlay (rate, 256);
        // One millisecond in whole samples, rounded down: 44.1 becomes 44 at 44100 Hz.
        const int expected = (int) std::floor (0.001 * rate);
        EXPECT_EQ (p.getLatencySamples(), expected) << rate;

        // An impulse through the host's bypass comes out exactly `expected` samples later.
        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        // Opposite signs in the two channels would show a swap or a mix of them. At the highest
        // rate the impulse lands at 3 + 192 = 195, still inside the buffer.
        buffer.setSample (0, 3, 1.0f);
        buffer.setSample (1, 3, -1.0f);
        juce::MidiBuffer midi;
        p.processBlockBypassed (buffer, midi);
        EXPECT_EQ (buffer.getSample (0, 3 + expected), 1.0f) << rate;
        EXPECT_EQ (buffer.getSample (1, 3 + expected), -1.0f) << rate;
        // Covers the samples before the impulse, so nothing may come out early.
        EXPECT_EQ (buffer.getMagnitude (0, 0, 3 + expected), 0.0f) << rate;
    }
}

TEST_F (CompressorProcessor, LegacyStreamInCreationOrder)
{
    juce::MemoryOutputStream out;
    out.write ("Kelv", 4);
    out.writeInt (1);
    // Two strings with their terminators, 8 + 7 = 15 bytes; a length taken from the text would
    // stop at the first zero.
    out.write ("no name\0Squash\0", 15);
    out.writeInt (0);
    // Here the stream order equals the creation order, and each value but Bypass differs from its
    // default.
    for (float v : { 2.0f, 200.0f, -20.0f, 0.75f, 3.0f, 1.0f, 20.0f, 80.0f })
        out.writeFloat (v);
    p.setStateInformation (out.getData(), (int) out.getDataSize());
    const std::pair<const char*, float> expected[] = {
        { "Attack", 2 }, { "Release", 200 }, { "Threshold", -20 }, { "Ratio", 0.75f },
        { "Out", 3 }, { "Bypass", 1 }, { "Choke", 20 }, { "Mix", 80 },
    };
    for (auto [id, value] : expected)
        EXPECT_NEAR (p.parameters.getRawParameterValue (id)->load(), value, 1e-4f) << id;
}
