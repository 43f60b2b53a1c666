/*
 * Checks the chorus processor as a host meets it: the parameter table, the value curves, the
 * hand-over of values to the engine and the loading of legacy and current states. Each test builds
 * its own processor after the fixture has reset the folder roots. Values go in as normalised
 * positions and are read back in plain or engine units.
 */
#include "plugins/chorus/ChorusProcessor.h"
#include "support/ProcessorTestSupport.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

using testing_support::param;

class ChorusProcessor : public testing_support::FreshFolders
{
};

TEST_F (ChorusProcessor, ParametersAsTheHostSeesThem)
{
    VornelChorusAudioProcessor p;
    testing_support::expectParameterTable (p);
}

TEST_F (ChorusProcessor, NormalisedPositionsMapThroughTheCubeRoot)
{
    VornelChorusAudioProcessor p;
    auto& time = param (p, "Time");
    auto& rate = param (p, "Rate");
    // Half way along, the curve gives 0.5 cubed, or 0.125, of the range: 3.125 of 25 ms and 1.25
    // of 10 Hz.
    EXPECT_NEAR (time.convertFrom0to1 (0.5f), 3.125f, 1e-5f);
    EXPECT_NEAR (rate.convertFrom0to1 (0.5f), 1.25f, 1e-6f);
    EXPECT_EQ (time.convertFrom0to1 (0.0f), 0.0f);
    EXPECT_NEAR (time.convertFrom0to1 (1.0f), 25.0f, 1e-5f);
    EXPECT_NEAR (rate.convertFrom0to1 (1.0f), 10.0f, 1e-5f);
}

TEST_F (ChorusProcessor, CallbacksFeedTheEngine)
{
    VornelChorusAudioProcessor p;
    auto set = [&] (const char* id, float plain)
    {
        auto& parameter = param (p, id);
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (plain));
    };
    set ("Feedback", -100.0f);
    set ("Mix", 100.0f);
    set ("Depth", 30.0f);
    set ("Time", 10.0f);
    set ("Stereo", 0.0f);
    set ("Bypass", 0.0f);
    // Percentages reach the engine as fractions, -100 as -1 and 30 as 0.3, while the time stays in
    // milliseconds.
    EXPECT_FLOAT_EQ (p.engine.feedback.load(), -1.0f);
    EXPECT_FLOAT_EQ (p.engine.mix.load(), 1.0f);
    EXPECT_FLOAT_EQ (p.engine.depth.load(), 0.3f);
    EXPECT_NEAR (p.engine.timeMs.load(), 10.0f, 1e-4f);
    EXPECT_FALSE (p.engine.stereo.load());
    // The sense is turned round: "Bypass" at 0 reads "Off" and means that the effect is off.
    EXPECT_TRUE (p.engine.effectOff.load());
    EXPECT_EQ (param (p, "Bypass").getCurrentValueAsText(), "Off");
}

TEST_F (ChorusProcessor, LegacyStreamUsesItsOwnParameterOrder)
{
    VornelChorusAudioProcessor p;
    juce::MemoryOutputStream out;
    out.write ("Kelv", 4);
    out.writeInt (1);
    // The length is explicit because the text holds zero bytes: "x" and "Lead" with their
    // terminators are 2 + 5 = 7.
    out.write ("x\0Lead\0", 7);
    out.writeInt (0);
    // The sixth float is Bypass and the seventh Stereo, the reverse of the creation order. They
    // differ, 0 and 1, so a swap shows.
    for (float v : { 5.0f, 1.0f, 50.0f, 20.0f, 30.0f, 0.0f, 1.0f })
        out.writeFloat (v);
    p.setStateInformation (out.getData(), (int) out.getDataSize());

    const std::pair<const char*, float> expected[] = {
        { "Time", 5 }, { "Rate", 1 }, { "Depth", 50 }, { "Feedback", 20 }, { "Mix", 30 }, { "Bypass", 0 }, { "Stereo", 1 },
    };
    for (auto [id, value] : expected)
        EXPECT_NEAR (p.parameters.getRawParameterValue (id)->load(), value, 1e-5f) << id;
    EXPECT_EQ (p.getCurrentPresetPath().getFileNameWithoutExtension(), "Lead");
    EXPECT_EQ (p.parameters.state.getProperty ("presetName").toString(), "/Lead");
}

TEST_F (ChorusProcessor, StateRoundTripsAndIgnoresForeignData)
{
    VornelChorusAudioProcessor a;
    param (a, "Mix").setValueNotifyingHost (0.2f);
    juce::MemoryBlock blob;
    a.getStateInformation (blob);
    // Skips the 8 bytes before the XML, a magic word and the text length.
    const juce::String text (static_cast<const char*> (blob.getData()) + 8);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <ChorusParams"));
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    VornelChorusAudioProcessor b;
    b.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_FLOAT_EQ (b.parameters.getRawParameterValue ("Mix")->load(), 20.0f);

    juce::MemoryBlock again;
    b.getStateInformation (again);
    EXPECT_EQ (again, blob);

    // The first block has a whole header but XML that breaks off, the second ends before the
    // length. Neither may move Mix.
    const char garbage[] = "VC2!\x05\x00\x00\x00<Del";
    b.setStateInformation (garbage, sizeof (garbage));
    b.setStateInformation ("VC2!", 4);
    EXPECT_FLOAT_EQ (b.parameters.getRawParameterValue ("Mix")->load(), 20.0f);
}
