/*
 * Drives a whole reverb processor the way a host does and looks at what reaches its engine.
 * Parameter values pass through the tree and the change callbacks into the engine's atomics, and a
 * legacy stream or saved state that comes in by setStateInformation has to end in the same places.
 * Other tests cover the reported tail, a block with no channels, MIDI learn and a restore after
 * playback has begun. Tests that play audio call prepareToPlay before processBlock.
 */
#include "plugins/reverb/ReverbProcessor.h"
#include "support/ProcessorTestSupport.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

using testing_support::param;
using testing_support::setPlain;

class ReverbProcessor : public testing_support::FreshFolders
{
};

TEST_F (ReverbProcessor, ParametersAsTheHostSeesThem)
{
    VornelReverbAudioProcessor p;
    EXPECT_EQ (p.getName(), "Vornel Reverb");
    EXPECT_EQ (p.getStateType(), "ReverbParams");
    testing_support::expectParameterTable (p);
}

TEST_F (ReverbProcessor, EveryDefaultSitsOnItsGridSoHostTreeAndEngineAgree)
{
    VornelReverbAudioProcessor p;
    for (auto* parameter : p.getParameters())
    {
        // The default is stored normalised, so it is turned back to plain units before snapping.
        // The comparison is exact: a default between two grid steps would move on its first snap,
        // and host, tree and engine would then hold different numbers.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (ranged, nullptr);
        const float normalised = ranged->getDefaultValue();
        const auto& range = ranged->getNormalisableRange();
        const float plain = range.convertFrom0to1 (normalised);
        EXPECT_EQ (range.snapToLegalValue (plain), plain) << ranged->getParameterID();
    }
    p.prepareToPlay (48000.0, 512);
    EXPECT_EQ (p.engine.highDb.load(), p.parameters.getRawParameterValue ("ReverbHi")->load());
    EXPECT_FLOAT_EQ (p.engine.highDb.load(), -1.4f);
}

TEST_F (ReverbProcessor, CallbacksFeedTheEngine)
{
    VornelReverbAudioProcessor p;
    setPlain (p, "ReverbSize", 80.0f);
    setPlain (p, "ReverbMod", 10.0f);
    setPlain (p, "ReverbLo", -3.0f);
    setPlain (p, "ReverbHi", 4.2f);
    setPlain (p, "Position", 70.0f);
    // Bypass at 0 gives effectOn false, and at 1, as in the legacy test, effectOn true.
    setPlain (p, "Bypass", 0.0f);
    setPlain (p, "ReverbInsertMode", 0.0f);
    EXPECT_FLOAT_EQ (p.engine.size.load(), 80.0f);
    EXPECT_FLOAT_EQ (p.engine.spin.load(), 10.0f);
    EXPECT_NEAR (p.engine.lowDb.load(), -3.0f, 1e-5f);
    EXPECT_NEAR (p.engine.highDb.load(), 4.2f, 1e-5f);
    EXPECT_FLOAT_EQ (p.engine.position.load(), 70.0f);
    EXPECT_FALSE (p.engine.effectOn.load());
    EXPECT_FALSE (p.engine.insertMode.load());
    EXPECT_EQ (param (p, "ReverbInsertMode").getCurrentValueAsText(), "Off");
}

TEST_F (ReverbProcessor, SwitchValuesBetweenTheStepsKeepTheReverbOnAndInserted)
{
    // What a callback does with each value, whoever sends it.
    struct Case
    {
        float value;
        bool effectOn, insert;
    };
    VornelReverbAudioProcessor p;
    // The callbacks are reached by position, which matches the order listed in the legacy test:
    // counting from 0, Bypass is 5 and ReverbInsertMode is 6. A parameter added ahead of them
    // would shift these indices.
    auto& effect = *p.paramChangeCallbacks[5];
    auto& insert = *p.paramChangeCallbacks[6];
    // The two switches have different thresholds: 0.3 already turns the effect on but leaves
    // insert off, and 0.5 turns on both.
    for (const Case c : { Case { 0.0f, false, false }, Case { 0.3f, true, false }, Case { 0.5f, true, true },
                          Case { 1.0f, true, true } })
    {
        effect.parameterChanged ({}, c.value);
        insert.parameterChanged ({}, c.value);
        EXPECT_EQ (p.engine.effectOn.load(), c.effectOn) << c.value;
        EXPECT_EQ (p.engine.insertMode.load(), c.insert) << c.value;
    }
}

TEST_F (ReverbProcessor, LegacyStreamUsesItsOwnParameterOrder)
{
    VornelReverbAudioProcessor p;
    // Layout: four magic bytes, an int, two zero-ended strings, another int, then seven floats.
    // The string length is passed by hand because the text holds 0 bytes: x, 0, H, a, l, l, 0
    // makes 7.
    juce::MemoryOutputStream out;
    out.write ("Kelv", 4);
    out.writeInt (1);
    out.write ("x\0Hall\0", 7);
    out.writeInt (0);
    for (float v : { 50.0f, 0.0f, -3.0f, 0.0f, 100.0f, 1.0f, 0.0f })
        out.writeFloat (v);
    p.setStateInformation (out.getData(), (int) out.getDataSize());

    const std::pair<const char*, float> expected[] = {
        { "ReverbSize", 50 }, { "ReverbMod", 0 }, { "ReverbLo", -3 }, { "ReverbHi", 0 },
        { "Position", 100 },  { "Bypass", 1 },    { "ReverbInsertMode", 0 },
    };
    for (auto [id, value] : expected)
        EXPECT_NEAR (p.parameters.getRawParameterValue (id)->load(), value, 1e-5f) << id;
    EXPECT_TRUE (p.engine.effectOn.load());
    EXPECT_FALSE (p.engine.insertMode.load());
    EXPECT_EQ (p.parameters.state.getProperty ("presetName").toString(), "/Hall");
}

TEST_F (ReverbProcessor, TailFollowsSizeWithinWhatAWrapperCanCount)
{
    VornelReverbAudioProcessor p;
    for (const double rate : { 44100.0, 192000.0, 768000.0 })
    {
        p.prepareToPlay (rate, 512);
        for (const float size : { 0.0f, 33.0f, 100.0f })
        {
            setPlain (p, "ReverbSize", size);
            const double tail = p.getTailLengthSeconds();
            const double real = reverb::tailSeconds (reverb::designSize (size));
            EXPECT_GT (tail, 0.0) << size;
            // A 32-bit int can count 2147483647 samples, which at 768000 Hz is about 2796 seconds.
            // Designs under 2.0e9 samples must be reported unchanged; from there up to the limit
            // the exact value is left open.
            EXPECT_LE (tail * rate, 2147483647.0) << size << " at " << rate;
            if (real * rate < 2.0e9)
            {
                EXPECT_DOUBLE_EQ (tail, real) << size << " at " << rate;
            }
        }
    }
}

TEST_F (ReverbProcessor, BlocksWithoutChannelsAreLeftAloneAndMidiLearnStillRuns)
{
    VornelReverbAudioProcessor p;
    p.prepareToPlay (48000.0, 512);
    p.setMidiLearnSlot (0, PluginFrame::midiLearnLearning);
    juce::AudioBuffer<float> none (0, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 21, 64), 0);
    // Controller 21 arrives with no audio channels: the slot must still learn its number, while an
    // lfoPhase of 0 shows that the engine did not move on.
    p.processBlock (none, midi);
    EXPECT_EQ (p.midiLearnControllers[0].load(), 21);
    EXPECT_EQ (p.engine.lfoPhase.load(), 0.0f);

    // The learned controller moves Size, also while the effect is off.
    setPlain (p, "Bypass", 0.0f);
    juce::AudioBuffer<float> stereo (2, 64);
    stereo.clear();
    juce::MidiBuffer move;
    move.addEvent (juce::MidiMessage::controllerEvent (1, 21, 127), 0);
    p.processBlock (stereo, move);
    EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("ReverbSize")->load(), 100.0f);
}

// A session sounds the same whether the host restores it before or after it prepares the reverb
// and plays a block: its smoothed delays and levels start at the restored values, not gliding there.
TEST_F (ReverbProcessor, ARestoreAfterThePrepareSoundsAsOneBeforeIt)
{
    VornelReverbAudioProcessor saved;
    setPlain (saved, "ReverbSize", 80.0f);
    setPlain (saved, "Position", 90.0f);
    setPlain (saved, "ReverbMod", 0.0f); // the LFO stands still, so a silent block moves nothing
    juce::MemoryBlock state;
    saved.getStateInformation (state);

    juce::MidiBuffer midi;
    // Plays four blocks of 256 samples with an impulse at the first sample of both channels and
    // joins them into 1024 samples. The impulse excites the delays from the very start, where a
    // glide would show.
    auto render = [&midi] (VornelReverbAudioProcessor& p)
    {
        juce::AudioBuffer<float> out (2, 4 * 256), block (2, 256);
        for (int b = 0; b < 4; ++b)
        {
            block.clear();
            if (b == 0)
                block.setSample (0, 0, 1.0f), block.setSample (1, 0, 1.0f);
            p.processBlock (block, midi);
            for (int ch = 0; ch < 2; ++ch)
                out.copyFrom (ch, b * 256, block, ch, 0, 256);
        }
        return out;
    };

    VornelReverbAudioProcessor before;
    before.enableAllBuses();
    before.setStateInformation (state.getData(), (int) state.getSize());
    before.prepareToPlay (48000.0, 256);

    VornelReverbAudioProcessor after;
    after.enableAllBuses();
    // Modulation goes to 0 before the silent block as well; otherwise the LFO would move on in
    // this instance and the two renders would start from different phases.
    setPlain (after, "ReverbMod", 0.0f);
    after.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> silence (2, 256);
    silence.clear();
    // This block runs with the default Size and Position, so the restore that follows has old
    // smoothed values to replace.
    after.processBlock (silence, midi);
    after.setStateInformation (state.getData(), (int) state.getSize());

    const auto a = render (before), b = render (after);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_NEAR (a.getSample (ch, i), b.getSample (ch, i), 1e-6f) << ch << " " << i;
}
