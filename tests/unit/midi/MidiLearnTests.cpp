/*
 * Exercises MIDI learn inside the chorus processor: how a control change is learned, applied to
 * parameters and kept between instances. A slot at -2 takes the number of the next control change,
 * and in the same pass the slots holding that number move their parameters to value / 127, with
 * switches snapped to 0 or 1. Most tests call handleMidiLearn directly; the first goes through
 * processBlock to cover the whole path to the engine and the host. The persistence tests give each
 * earlier processor its own scope, because it must have closed before the next one is built and
 * reads the stored map.
 */
#include "plugins/chorus/ChorusProcessor.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

namespace
{
// Chorus slots, in creation order.
enum Slot { timeSlot, rateSlot, depthSlot, feedbackSlot, mixSlot, stereoSlot, bypassSlot };

// Puts each message one sample after the last, starting at 0, so the buffer keeps the order of the
// list.
juce::MidiBuffer messages (std::initializer_list<juce::MidiMessage> list)
{
    juce::MidiBuffer buffer;
    int position = 0;
    for (const auto& m : list)
        buffer.addEvent (m, position++);
    return buffer;
}

// Returns the host's 0 to 1 value, not the plain one, so it compares directly with a controller
// value divided by 127.
float normalised (VornelChorusAudioProcessor& p, const char* id)
{
    return p.parameters.getParameter (id)->getValue();
}

int slot (VornelChorusAudioProcessor& p, Slot s)
{
    return p.midiLearnControllers[(size_t) s].load();
}

// Collects the parameter changes a host would be told of, as index and normalised value in order
// of arrival.
struct HostSpy : juce::AudioProcessorListener
{
    std::vector<std::pair<int, float>> changes;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        changes.emplace_back (index, value);
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
};
} // namespace

class MidiLearn : public testing_support::FreshFolders
{
};

TEST_F (MidiLearn, LearningSlotTakesTheControllerAndMovesAtOnce)
{
    VornelChorusAudioProcessor p;
    p.enableAllBuses();
    p.prepareToPlay (44100.0, 32);
    HostSpy host;
    p.addListener (&host);
    p.midiMapChanged = false;
    p.setMidiLearnSlot (timeSlot, -2);
    // Cleared again after the slot is set, so a true flag further down can only come from learning
    // the controller.
    p.midiMapChanged = false;

    juce::AudioBuffer<float> audio (2, 32);
    audio.clear();
    auto midi = messages ({ juce::MidiMessage::controllerEvent (5, 7, 64) });
    // The changes happen inside this call, so the slot, the engine and the host's list can be
    // checked as soon as it returns.
    p.processBlock (audio, midi);

    EXPECT_EQ (slot (p, timeSlot), 7);
    EXPECT_TRUE (p.midiMapChanged.load());
    EXPECT_FLOAT_EQ (normalised (p, "Time"), 64.0f / 127.0f);
    EXPECT_NEAR (p.engine.timeMs.load(), 3.20f, 0.005f);
    // One control change gives one notification, carrying 64 / 127, about 0.504.
    ASSERT_EQ (host.changes.size(), 1u);
    EXPECT_EQ (host.changes[0].first, (int) timeSlot);
    EXPECT_FLOAT_EQ (host.changes[0].second, 64.0f / 127.0f);
    EXPECT_EQ (midi.getNumEvents(), 1) << "the messages stay as they were";
    p.removeListener (&host);
}

TEST_F (MidiLearn, EverySlotOnAControllerMoves)
{
    VornelChorusAudioProcessor p;
    p.midiLearnControllers[depthSlot] = 1;
    p.midiLearnControllers[feedbackSlot] = 1;
    p.midiLearnControllers[mixSlot] = 2;
    // Depth and Feedback share controller 1 and both drop to 0. Mix is tied to controller 2 and
    // stays at 0.5.
    p.handleMidiLearn (messages ({ juce::MidiMessage::controllerEvent (1, 1, 0) }));
    EXPECT_FLOAT_EQ (normalised (p, "Depth"), 0.0f);
    EXPECT_FLOAT_EQ (normalised (p, "Feedback"), 0.0f);
    EXPECT_FLOAT_EQ (normalised (p, "Mix"), 0.5f);

    // A slot holds a controller number and no channel, so channel 16 moves the two just as channel
    // 1 did.
    p.handleMidiLearn (messages ({ juce::MidiMessage::controllerEvent (16, 1, 127) }));
    EXPECT_FLOAT_EQ (normalised (p, "Depth"), 1.0f);
    EXPECT_FLOAT_EQ (normalised (p, "Feedback"), 1.0f);
}

TEST_F (MidiLearn, OtherMessagesChangeNothing)
{
    VornelChorusAudioProcessor p;
    p.midiLearnControllers[timeSlot] = -2;
    // 64 is also the note, program and pressure number sent below, so a reader that looked at the
    // data byte alone would move Mix.
    p.midiLearnControllers[mixSlot] = 64;
    p.midiMapChanged = false;
    const float before = normalised (p, "Mix");
    p.handleMidiLearn (messages ({ juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100),
                                   juce::MidiMessage::pitchWheel (1, 0),
                                   juce::MidiMessage::programChange (1, 64),
                                   juce::MidiMessage::channelPressureChange (1, 64),
                                   juce::MidiMessage::aftertouchChange (1, 64, 10) }));
    EXPECT_EQ (slot (p, timeSlot), -2);
    EXPECT_FALSE (p.midiMapChanged.load());
    EXPECT_FLOAT_EQ (normalised (p, "Mix"), before);
}

TEST_F (MidiLearn, SwitchesSnapAtTheMiddle)
{
    VornelChorusAudioProcessor p;
    p.midiLearnControllers[stereoSlot] = 10;
    // 63 / 127 is about 0.496 and falls to 0; 64 / 127 is about 0.504 and rises to 1.
    p.handleMidiLearn (messages ({ juce::MidiMessage::controllerEvent (1, 10, 63) }));
    EXPECT_EQ (p.parameters.getRawParameterValue ("Stereo")->load(), 0.0f);
    EXPECT_FALSE (p.engine.stereo.load());
    p.handleMidiLearn (messages ({ juce::MidiMessage::controllerEvent (1, 10, 64) }));
    EXPECT_EQ (p.parameters.getRawParameterValue ("Stereo")->load(), 1.0f);
    EXPECT_TRUE (p.engine.stereo.load());
}

// The map lives in the settings file: what one instance learned, the next one has.
TEST_F (MidiLearn, MapSurvivesIntoTheNextInstance)
{
    {
        VornelChorusAudioProcessor first;
        first.setMidiLearnSlot (rateSlot, -2);
        first.setMidiLearnSlot (depthSlot, -2);
        // Two slots are learning, and this single message fills them both with 21.
        first.handleMidiLearn (messages ({ juce::MidiMessage::controllerEvent (1, 21, 5) }));
        first.setMidiLearnSlot (mixSlot, -2); // still learning when it closes
    }
    {
        VornelChorusAudioProcessor second;
        EXPECT_EQ (slot (second, timeSlot), -1);
        EXPECT_EQ (slot (second, rateSlot), 21);
        EXPECT_EQ (slot (second, depthSlot), 21);
        // Learning is not carried over: the slot was left at -2 and comes back as -1.
        EXPECT_EQ (slot (second, mixSlot), -1);
        EXPECT_FALSE (second.midiMapChanged.load()) << "not the first instance";
    }
}

// "Stop MIDI Learn..." and "Detach from MIDI Automation..." are kept like a learned controller,
// also in an instance in which nothing was learned.
TEST_F (MidiLearn, MenuChangesPersist)
{
    {
        VornelChorusAudioProcessor first;
        // Set directly, with no control change, so what the next instance reads was stored by
        // setMidiLearnSlot alone.
        first.setMidiLearnSlot (timeSlot, 3);
        first.setMidiLearnSlot (feedbackSlot, 4);
    }
    {
        VornelChorusAudioProcessor second;
        ASSERT_EQ (slot (second, timeSlot), 3);
        ASSERT_EQ (slot (second, feedbackSlot), 4);
        second.setMidiLearnSlot (timeSlot, -1);     // detach
        second.setMidiLearnSlot (feedbackSlot, -2); // start ...
        second.setMidiLearnSlot (feedbackSlot, -1); // ... and stop
        second.setMidiLearnSlot (99, 5);        // no such slot
        second.setMidiLearnSlot (-1, 5);
    }
    // Sees what the second instance left on file. The calls for slots 99 and -1 were ignored and
    // added nothing to the seven slots.
    VornelChorusAudioProcessor third;
    EXPECT_EQ (slot (third, timeSlot), -1);
    EXPECT_EQ (slot (third, feedbackSlot), -1);
    EXPECT_EQ (third.getNumMidiLearnSlots(), 7);
}

TEST_F (MidiLearn, StoredValuesAreTakenAsTheyAre)
{
    {
        VornelChorusAudioProcessor first;
        // Controller numbers run from 0 to 127, so 200 matches no message; it is still stored and
        // read back unchanged.
        first.setMidiLearnSlot (timeSlot, 200);
        first.setMidiLearnSlot (rateSlot, -2);
    }
    auto settings = testing_support::settingsFile ("Vornel Chorus");
    juce::PropertiesFile::Options options;
    // The entries are read and rewritten as XML. Each key is the slot index as text, so "0" is
    // Time, "1" is Rate and "2" is Depth.
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    {
        juce::PropertiesFile stored (settings, options);
        EXPECT_EQ (stored.getIntValue ("0"), 200);
        EXPECT_EQ (stored.getIntValue ("1"), -1) << "a learning slot is stored as none";
        // The processor writes a learning slot as -1, so the test has to put a -2 into the file
        // itself.
        stored.setValue ("2", -2);
        // Has to be on disk before the second processor is built, since that one has its map as
        // soon as it is constructed.
        ASSERT_TRUE (stored.save());
    }

    VornelChorusAudioProcessor second;
    EXPECT_EQ (slot (second, timeSlot), 200);
    EXPECT_EQ (slot (second, depthSlot), -2) << "learns again from the next control change";
    const float before = normalised (second, "Time");
    // Rate came back as -1, so Depth is the one slot learning and takes controller 9. Time holds
    // 200 and does not move.
    second.handleMidiLearn (messages ({ juce::MidiMessage::controllerEvent (1, 9, 127) }));
    EXPECT_EQ (slot (second, depthSlot), 9);
    EXPECT_FLOAT_EQ (normalised (second, "Time"), before);
    EXPECT_FLOAT_EQ (normalised (second, "Depth"), 1.0f);
}
