/*
 * Tests the Plivane processor, above all its linked parameters: Mode holds 0 to 3, and the
 * triggers ModeUp and ModeDown step it by one when they rise from 0 to 1. Depth, Rate, Mix and
 * Stereo reach the engine divided by 100, while Mode goes over as it is. A trigger can be saved
 * while still at 1, so the restore tests check that loading and preparing do not count as a press.
 * Whether a write steps the mode depends on the trigger's value before it, so the order of calls
 * within a test matters.
 */
#include "plugins/plivane/PlivaneParameters.h"
#include "plugins/plivane/PlivaneProcessor.h"
#include "support/ProcessorTestSupport.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

using testing_support::param;
using testing_support::setPlain;

namespace
{
float plain (PluginFrame& p, const char* id)
{
    return p.parameters.getRawParameterValue (id)->load();
}

// A trigger as the host or a widget moves it: pressed, then released.
void press (PluginFrame& p, const char* id)
{
    // If the trigger is already at 1, this write is no rising edge and steps nothing; the next one
    // still brings it back to 0.
    param (p, id).setValueNotifyingHost (1.0f);
    param (p, id).setValueNotifyingHost (0.0f);
}

// Packs plain values, given in parameter table order, into a legacy stream whose preset name is
// Wide.
juce::MemoryBlock legacyStream (std::initializer_list<float> values)
{
    return testing_support::legacyStream (values, "Wide", 1);
}
} // namespace

class PlivaneProcessor : public testing_support::FreshFolders
{
};

TEST_F (PlivaneProcessor, ParametersAsTheHostSeesThem)
{
    VornelPlivaneAudioProcessor p;
    testing_support::expectParameterTable (p);
    // In JUCE a meta parameter is one that changes other parameters. The triggers move Mode, so
    // they are marked; Mode moves none.
    for (const char* id : { "ModeUp", "ModeDown" })
    {
        EXPECT_TRUE (param (p, id).isMetaParameter()) << id;
        EXPECT_EQ (param (p, id).getNormalisableRange().interval, 1.0f) << id;
    }
    EXPECT_FALSE (param (p, "Mode").isMetaParameter());
    EXPECT_EQ (param (p, "Depth").getNormalisableRange().interval, 2.0f);
    EXPECT_EQ (p.getName(), "Vornel Plivane");
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
}

TEST_F (PlivaneProcessor, ModeTextsBothWays)
{
    using vornel::plivane::modeToText;
    // The text behaves as if the value were rounded with halves going away from zero: 2.5 reads as
    // 3 and 0.49 as 0, while 3.5 and -0.5 fall outside 0 to 3 and give err.
    const std::pair<float, const char*> shown[] = {
        { 0.0f, "OFF" },     { 1.0f, "CHORUS" }, { 2.0f, "ENSEMBLE" }, { 3.0f, "TREMOLO" }, { 3.4f, "TREMOLO" },
        { 2.5f, "TREMOLO" }, { 0.49f, "OFF" },   { 3.5f, "err" },      { -0.5f, "err" },
    };
    for (auto [value, text] : shown)
        EXPECT_EQ (modeToText (value, 2), text) << value;

    // Typed into the host: the parameter's range then clamps and snaps what the reader gives.
    VornelPlivaneAudioProcessor p;
    auto& mode = param (p, "Mode");
    // A first letter or a longer beginning of a name is enough, in either case. The number 7 ends
    // at 0 and not at the top mode 3, so it is not simply clamped, while 2.6 snaps to 3.
    const std::pair<const char*, float> typed[] = {
        { "c", 1 },   { "Chorus", 1 }, { "1", 1 },   { "t", 3 }, { "TREMOLO", 3 }, { "ens", 2 }, { "Off", 0 },
        { "7", 0 },   { "2.6", 3 },    { "-4", 0 },  { "x", 0 }, { "", 0 },         { "3", 3 },
    };
    for (auto [text, value] : typed)
        EXPECT_EQ (mode.convertFrom0to1 (mode.getValueForText (text)), value) << '"' << text << '"';
    // Called without the parameter, the reader returns 2.6 itself; the snap to 3 above is the work
    // of the range.
    EXPECT_EQ (vornel::plivane::modeFromText ("2.6"), 2.6f);
    EXPECT_EQ (vornel::plivane::modeFromText ("E"), 2.0f);
}

TEST_F (PlivaneProcessor, CallbacksFeedTheEngine)
{
    VornelPlivaneAudioProcessor p;
    // Each row gives the plain value and what the engine should hold: 150 becomes 1.5 and 25
    // becomes 0.25, but Mode 3 stays 3.
    const std::tuple<const char*, float, std::atomic<float>*, float> rows[] = {
        { "Depth", 150.0f, &p.engine.depth, 1.5f },  { "Rate", 40.0f, &p.engine.rate, 0.4f },
        { "Mode", 3.0f, &p.engine.mode, 3.0f },      { "Mix", 25.0f, &p.engine.mix, 0.25f },
        { "Stereo", 10.0f, &p.engine.stereo, 0.1f },
    };
    for (const auto& [id, value, copy, expected] : rows)
    {
        setPlain (p, id, value);
        EXPECT_FLOAT_EQ (copy->load(), expected) << id;
    }
    // Parameter 0 means the effect is off, so the engine's flag is the inverse of the parameter.
    setPlain (p, "Bypass", 0.0f);
    EXPECT_TRUE (p.engine.effectOff.load());
    setPlain (p, "Bypass", 1.0f);
    EXPECT_FALSE (p.engine.effectOff.load());
}

TEST_F (PlivaneProcessor, TriggersStepTheModeOnePressAtATimeWithoutWrapping)
{
    VornelPlivaneAudioProcessor p;
    setPlain (p, "Mode", 0.0f);
    press (p, "ModeDown"); // at the bottom
    EXPECT_EQ (plain (p, "Mode"), 0.0f);

    // The fourth press finds the mode at 3 and leaves it there instead of going round to 0.
    for (float expected : { 1.0f, 2.0f, 3.0f, 3.0f })
    {
        // Press and release are written apart here, so the mode can be checked between the two.
        param (p, "ModeUp").setValueNotifyingHost (1.0f);
        EXPECT_EQ (plain (p, "Mode"), expected);
        EXPECT_EQ (p.engine.mode.load(), expected);
        param (p, "ModeUp").setValueNotifyingHost (0.0f); // the release does nothing
        EXPECT_EQ (plain (p, "Mode"), expected);
    }
    EXPECT_EQ (param (p, "Mode").getCurrentValueAsText(), "TREMOLO");

    for (float expected : { 2.0f, 1.0f, 0.0f, 0.0f })
    {
        press (p, "ModeDown");
        EXPECT_EQ (plain (p, "Mode"), expected);
    }
}

TEST_F (PlivaneProcessor, ARestoredSessionHasExactlyTheModeItSaved)
{
    // Saved while the host held "ModeUp" at 1 (a press not yet released).
    VornelPlivaneAudioProcessor a;
    setPlain (a, "Mode", 1.0f);
    param (a, "ModeUp").setValueNotifyingHost (1.0f);
    ASSERT_EQ (plain (a, "Mode"), 2.0f);
    // ModeUp took the mode from 1 to 2 and this takes it back to 1. Neither is released, so the
    // saved state holds both triggers at 1.
    param (a, "ModeDown").setValueNotifyingHost (1.0f);
    ASSERT_EQ (plain (a, "Mode"), 1.0f);
    juce::MemoryBlock saved;
    a.getStateInformation (saved);

    VornelPlivaneAudioProcessor b;
    b.enableAllBuses();
    b.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (plain (b, "Mode"), 1.0f);
    EXPECT_EQ (plain (b, "ModeUp"), 1.0f);
    // Preparing sends the parameter values to the engine again, with both triggers still at 1.
    // Doing it twice, at different rates and block sizes, must not step the mode.
    b.prepareToPlay (48000.0, 256);
    b.prepareToPlay (96000.0, 64);
    EXPECT_EQ (plain (b, "Mode"), 1.0f);
    // The preset route gets the same check, fed with the processor's own copied state.
    b.setPresetState (b.copyState());
    EXPECT_EQ (plain (b, "Mode"), 1.0f);
    // This time the state is loaded over an instance that is already prepared and whose triggers
    // are already at 1.
    b.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (plain (b, "Mode"), 1.0f);
    EXPECT_EQ (b.engine.mode.load(), 1.0f);

    // A legacy stream holding both triggers at 1 restores its own mode too.
    const auto legacy = legacyStream ({ 50.0f, 60.0f, 2.0f, 70.0f, 80.0f, 1.0f, 1.0f, 1.0f });
    b.setStateInformation (legacy.getData(), (int) legacy.getSize());
    EXPECT_EQ (plain (b, "Mode"), 2.0f);
    b.prepareToPlay (44100.0, 512);
    EXPECT_EQ (plain (b, "Mode"), 2.0f);

    // The edge is re-armed at the restored value: a release, then a press, steps once.
    param (b, "ModeUp").setValueNotifyingHost (1.0f);
    EXPECT_EQ (plain (b, "Mode"), 2.0f);
    press (b, "ModeUp");
    EXPECT_EQ (plain (b, "Mode"), 2.0f);
    param (b, "ModeUp").setValueNotifyingHost (1.0f);
    EXPECT_EQ (plain (b, "Mode"), 3.0f);
}

// A session restored after the host has prepared the plug-in plays its own sound from the first
// block: the modes' glides start at the restored targets, not at the values before the restore.
TEST_F (PlivaneProcessor, ARestoreAfterThePrepareStartsAtTheRestoredSound)
{
    VornelPlivaneAudioProcessor a;
    setPlain (a, "Mode", 3.0f);
    setPlain (a, "Depth", 150.0f);
    setPlain (a, "Mix", 30.0f);
    juce::MemoryBlock saved;
    a.getStateInformation (saved);

    VornelPlivaneAudioProcessor b;
    b.enableAllBuses();
    b.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    buffer.clear();
    // A block with the default sound runs first, so the smoothers hold values other than the ones
    // about to be restored.
    b.processBlock (buffer, midi);
    // There is no prepare after this, so the restore itself has to bring the smoothers to the new
    // targets.
    b.setStateInformation (saved.getData(), (int) saved.getSize());
    buffer.clear();
    b.processBlock (buffer, midi);

    // The expected targets are worked out from what the engine receives: mode 3, depth 150 / 100 =
    // 1.5, and the rate it holds now.
    const auto t = ModulationEngine::targetsFor (3.0f, 1.5f, b.engine.rate.load());
    EXPECT_NEAR (b.engine.smoothers[ModulationEngine::wetGainSmoother].value, t.wetGain, 1e-3f);
    // The tolerance is a thousandth of the target, plus a small fixed part so that a target of
    // zero would not demand an exact match.
    EXPECT_NEAR (b.engine.smoothers[ModulationEngine::slowDepthSmoother].value, t.slowDepth, 1e-3f * std::abs (t.slowDepth) + 1e-6f);
    EXPECT_NEAR (b.engine.smoothers[ModulationEngine::mixSmoother].value, 0.3f, 1e-3f);
}

TEST_F (PlivaneProcessor, LegacyStreamUsesTheTableOrder)
{
    VornelPlivaneAudioProcessor p;
    // The order is Depth, Rate, Mode, Mix, Stereo, Bypass, ModeUp, ModeDown. Both triggers are at
    // 0, so the 3 can only come from the stored mode.
    const auto stream = legacyStream ({ 50.0f, 60.0f, 3.0f, 70.0f, 80.0f, 0.0f, 0.0f, 0.0f });
    p.setStateInformation (stream.getData(), (int) stream.getSize());
    const std::pair<const char*, float> expected[] = {
        { "Depth", 50 }, { "Rate", 60 }, { "Mode", 3 }, { "Mix", 70 }, { "Stereo", 80 }, { "Bypass", 0 },
        { "ModeUp", 0 }, { "ModeDown", 0 },
    };
    for (auto [id, value] : expected)
        EXPECT_EQ (plain (p, id), value) << id;
    EXPECT_EQ (p.getCurrentPresetPath().getFileNameWithoutExtension(), "Wide");
}

TEST_F (PlivaneProcessor, StateRoundTripsAndAcceptsTheRootInAnyCase)
{
    VornelPlivaneAudioProcessor a;
    setPlain (a, "Stereo", 30.0f);
    juce::MemoryBlock blob;
    a.getStateInformation (blob);
    // Skips the four-byte tag and the four-byte length in front of the XML text, the same header
    // that is written by hand below.
    const juce::String text (static_cast<const char*> (blob.getData()) + 8);
    EXPECT_TRUE (text.contains ("<PlivaneParams"));

    VornelPlivaneAudioProcessor b;
    const auto lower = text.replace ("PlivaneParams", "plivaneparams");
    juce::MemoryOutputStream out;
    out.write ("VC2!", 4);
    out.writeInt ((int) lower.getNumBytesAsUTF8());
    // The length written before counts the text alone; one more byte is copied here for the ending
    // null.
    out.write (lower.toRawUTF8(), lower.getNumBytesAsUTF8() + 1);
    b.setStateInformation (out.getData(), (int) out.getDataSize());
    EXPECT_EQ (plain (b, "Stereo"), 30.0f);

    const char foreign[] = "VC2!\x0c\x00\x00\x00<ChorusParams/>";
    b.setStateInformation (foreign, sizeof (foreign));
    EXPECT_EQ (plain (b, "Stereo"), 30.0f);
}

TEST_F (PlivaneProcessor, MidiLearnRunsInEveryBlockEvenWithoutChannelsOrWithTheEffectOff)
{
    VornelPlivaneAudioProcessor p;
    p.enableAllBuses();
    p.prepareToPlay (44100.0, 64);
    setPlain (p, "Bypass", 0.0f);
    setPlain (p, "Mode", 0.0f);
    const int slot = p.getMidiLearnSlot ("ModeUp");
    // ModeUp is the seventh parameter in the table, so its slot index is 6.
    ASSERT_EQ (slot, 6);
    p.setMidiLearnSlot (slot, PluginFrame::midiLearnLearning);

    auto controlChange = [] (int controller, int value)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, controller, value), 0);
        return midi;
    };
    // A block with no channels: left alone, but the MIDI is still learned and applied.
    juce::AudioBuffer<float> none (0, 64);
    // One block both learns and applies: the slot takes 20, and the value 127 lifts ModeUp from 0
    // to 1, so the mode goes from 0 to 1.
    auto learn = controlChange (20, 127);
    p.processBlock (none, learn);
    EXPECT_EQ (p.midiLearnControllers[(size_t) slot].load(), 20);
    EXPECT_EQ (plain (p, "Mode"), 1.0f);

    // The learned controller steps the mode from the audio thread, once per rising edge.
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    // ModeUp is still at 1 from the learning block. The first 0 releases it, 127 steps the mode to
    // 2, the repeated 127 is no edge, and 0 then 127 steps it to 3.
    for (int value : { 0, 127, 127, 0, 127 })
    {
        auto cc = controlChange (20, value);
        p.processBlock (buffer, cc);
    }
    EXPECT_EQ (plain (p, "Mode"), 3.0f);
}

TEST_F (PlivaneProcessor, PreparesTheEngineForTheHostsLayoutAndRate)
{
    VornelPlivaneAudioProcessor p;
    // The delay lines are sized for the rate: 4096 at 44100 Hz here, and 8192 once prepared for
    // 96000 Hz.
    EXPECT_EQ (p.engine.lineLeft.size, 4096); // built for 44100 Hz
    EXPECT_EQ (p.engine.depth.load(), 0.01f); // until the first callback
    // Sets one input and one output channel before the prepare, which is when the engine takes the
    // channel count.
    p.setPlayConfigDetails (1, 1, 96000.0, 128);
    p.prepareToPlay (96000.0, 128);
    EXPECT_EQ (p.engine.inputChannels, 1);
    EXPECT_EQ (p.engine.lineCentre.size, 8192);
    // The prepare has replaced the engine's starting 0.01 with the converted parameter value,
    // although no parameter was moved.
    EXPECT_FLOAT_EQ (p.engine.depth.load(), 1.0f);
    EXPECT_FLOAT_EQ (p.engine.stereo.load(), 0.77f);
    EXPECT_EQ (p.engine.mode.load(), 2.0f);
}
