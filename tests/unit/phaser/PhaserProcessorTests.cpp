/*
 * Tests the phaser processor from the host's side through to its engine: parameter texts and
 * ranges, the values the engine receives, the reading of a legacy state stream, and what a block
 * does. Parameters are reached by id through param and setPlain, and the results are read straight
 * from p.engine. Plain values arrive there unconverted, but Bypass is an effect switch and arrives
 * inverted: 1 leaves engine.bypassed false. The engine learns its channel count and sample rate in
 * prepareToPlay, so a new layout has to be followed by another prepare.
 */
#include "plugins/phaser/PhaserProcessor.h"
#include "support/ProcessorTestSupport.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <cmath>

using testing_support::param;
using testing_support::setPlain;

class PhaserProcessor : public testing_support::FreshFolders
{
protected:
    // GoogleTest builds a new fixture for each test, so no test sees values set by another.
    VornelPhaserAudioProcessor p;
};

TEST_F (PhaserProcessor, ParametersAsTheHostSeesThem)
{
    EXPECT_EQ (p.getName(), "Vornel Phaser");
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (p.parameters.state.getType().toString(), "PhaserParams");
    testing_support::expectParameterTable (p);
}

TEST_F (PhaserProcessor, TextsAndTheRateMapping)
{
    auto& rate = param (p, "Rate");
    struct Case { float proportion, hz; };
    // The rate is the cube of the proportion times 6.66 Hz: 0.5 gives 0.125 * 6.66 = 0.8325, and
    // 0.25 gives 0.015625 * 6.66, about 0.10406.
    for (auto c : { Case { 0.0f, 0.0f }, Case { 0.5f, 0.8325f }, Case { 1.0f, 6.66f }, Case { 0.25f, 0.10406f } })
        EXPECT_NEAR (rate.convertFrom0to1 (c.proportion), c.hz, 1e-4f) << c.proportion;
    EXPECT_NEAR (rate.convertTo0to1 (0.777f), std::cbrt (0.777f / 6.66f), 1e-6f);
    // The length argument of 2 does not shorten the text, which keeps its three decimals.
    EXPECT_EQ (rate.getText (rate.convertTo0to1 (2.0f), 2), "2.000");

    struct Text { const char* id; float plain; const char* text; };
    for (auto t : { Text { "Phase", -0.5f, "-0.50" }, Text { "Center", 100.0f, "100" }, Text { "Depth", 0.0f, "0" },
                    Text { "Tone", 1.0f, "1.00" }, Text { "Bass", -12.0f, "-12.00" }, Text { "Treble", 3.25f, "3.25" },
                    Text { "Bypass", 0.0f, "Off" } })
    {
        auto& parameter = param (p, t.id);
        // getText takes the normalised value, so each plain value is converted first.
        EXPECT_EQ (parameter.getText (parameter.convertTo0to1 (t.plain), 10), t.text) << t.id;
    }
}

TEST_F (PhaserProcessor, CallbacksFeedTheEngineUnconverted)
{
    // copy refers to the engine's own atomic, so loading it after setPlain gives the new value,
    // not the one from when the table was built.
    struct Case { const char* id; float plain; std::atomic<float>& copy; };
    const Case cases[] = {
        { "Rate", 3.5f, p.engine.rate },     { "Phase", -0.25f, p.engine.phase }, { "Center", 96.0f, p.engine.center },
        { "Depth", 12.0f, p.engine.depth },  { "Tone", 0.8f, p.engine.tone },     { "Bass", -6.5f, p.engine.bassDb },
        { "Treble", 11.0f, p.engine.trebleDb },
    };
    for (const auto& c : cases)
    {
        setPlain (p, c.id, c.plain);
        EXPECT_NEAR (c.copy.load(), c.plain, 1e-5f) << c.id;
    }
    // The effect starts switched on. Setting the parameter to 0 turns it off, which the engine
    // sees as bypassed.
    EXPECT_FALSE (p.engine.bypassed.load());
    setPlain (p, "Bypass", 0.0f);
    EXPECT_TRUE (p.engine.bypassed.load());
    setPlain (p, "Bypass", 1.0f);
    EXPECT_FALSE (p.engine.bypassed.load());
}

TEST_F (PhaserProcessor, LegacyStreamInCreationOrderAndTheEffectSwitchSnaps)
{
    // The stored switch value snaps at the middle: 0.3 becomes 0, and 0.5 already becomes 1.
    for (auto [stored, on] : { std::pair { 0.3f, false }, { 0.5f, true }, { 0.0f, false }, { 1.0f, true } })
    {
        juce::MemoryOutputStream out;
        out.write ("Kelv", 4);
        out.writeInt (1);
        // Eight bytes hold two strings with their ending nulls: x takes two and Swirl takes six.
        // The second one comes back as the preset name.
        out.write ("x\0Swirl\0", 8);
        out.writeInt (0);
        // The values carry no names, so their order decides where they go. The switch is sixth,
        // between Tone and Bass.
        for (float v : { 1.5f, -0.2f, 60.0f, 36.0f, 0.5f, stored, 4.0f, -3.0f })
            out.writeFloat (v);
        p.setStateInformation (out.getData(), (int) out.getDataSize());

        const std::pair<const char*, float> expected[] = {
            { "Rate", 1.5f }, { "Phase", -0.2f }, { "Center", 60 }, { "Depth", 36 },
            { "Tone", 0.5f }, { "Bypass", on ? 1.0f : 0.0f }, { "Bass", 4 }, { "Treble", -3 },
        };
        for (auto [id, value] : expected)
            EXPECT_NEAR (p.parameters.getRawParameterValue (id)->load(), value, 1e-4f) << id << " stored " << stored;
        EXPECT_EQ (p.engine.bypassed.load(), ! on) << stored;
        EXPECT_EQ (p.getCurrentPresetPath().getFileNameWithoutExtension(), "Swirl");
    }
}

TEST_F (PhaserProcessor, PrepareTellsTheEngineTheInputBusAndTheValues)
{
    setPlain (p, "Center", 90.0f);
    // Written past the parameter, so the 90 found after prepareToPlay must have been sent again
    // from the parameter.
    p.engine.center = 0.0f;
    p.enableAllBuses();
    p.prepareToPlay (48000.0, 256);
    EXPECT_EQ (p.engine.numInputChannels, 2);
    EXPECT_EQ (p.engine.center.load(), 90.0f);
    EXPECT_EQ (p.engine.sampleRate, 48000.0f);

    p.releaseResources();
    auto layout = p.getBusesLayout();
    layout.inputBuses.getReference (0) = juce::AudioChannelSet::mono();
    ASSERT_TRUE (p.setBusesLayout (layout));
    p.prepareToPlay (44100.0, 256);
    EXPECT_EQ (p.engine.numInputChannels, 1);
}

TEST_F (PhaserProcessor, EffectOffPassesAudioAndABlockWithoutChannelsStillLearns)
{
    p.enableAllBuses();
    p.prepareToPlay (44100.0, 512);
    setPlain (p, "Bypass", 0.0f);
    juce::AudioBuffer<float> buffer (2, 512);
    for (int i = 0; i < 512; ++i)
    {
        buffer.setSample (0, i, std::sin (0.01f * (float) i));
        buffer.setSample (1, i, 0.5f * std::cos (0.03f * (float) i));
    }
    // processBlock works in place, so the input is copied beforehand for the comparison.
    const juce::AudioBuffer<float> input (buffer);
    juce::MidiBuffer none;
    p.processBlock (buffer, none);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), input.getSample (ch, i));
    // The left input is a sine that reaches full level, so a peak of 0 shows that the input meter
    // did not run with the effect off.
    EXPECT_EQ (p.engine.peakInLeft.load(), 0.0f);

    setPlain (p, "Bypass", 1.0f);
    // Slot 3 is Depth, fourth in creation order; the value 127 then puts it at the top of its
    // range, 48.
    p.midiLearnControllers[3] = PluginFrame::midiLearnLearning;
    juce::AudioBuffer<float> empty (0, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 21, 127), 0);
    p.processBlock (empty, midi);
    EXPECT_EQ (p.midiLearnControllers[3].load(), 21);
    EXPECT_NEAR (p.parameters.getRawParameterValue ("Depth")->load(), 48.0f, 1e-4f);
}
