/*
 * Checks the behaviour a plug-in inherits from the shared frame: MIDI-learn slots, parameter
 * callbacks, bus layouts, trigger edges and the restoring of saved states. Small processors
 * register parameters with callbacks that count or record, then call finishConstruction; the tests
 * drive them as a host would and read back the counters and parameter values. The chorus plug-in
 * steps in where a real settings file, engine or audio path is needed. Each test runs on the
 * fresh-folders fixture, because constructing a processor can write settings to disk.
 */
#include "plugins/chorus/ChorusProcessor.h"
#include "shared/frame/PluginFrame.h"
#include "support/ProcessorTestSupport.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// A minimal plug-in on the frame: three parameters, one of them without a MIDI-learn slot.
class CountingProcessor : public PluginFrame
{
public:
    // Parameters are created first and finishConstruction is called last, once all of them exist.
    // The order of creation also fixes the slot numbers the tests expect. The callbacks may write
    // to calls and last, since member initialisers have run before this body starts.
    CountingProcessor() : PluginFrame ("Vornel Frame Test", "FrameTestParams")
    {
        const juce::NormalisableRange<float> unit (0.0f, 1.0f);
        createParameter ("A", "A", "%", unit, {}, 0.25f, {}, [this] (float v) { ++calls[0]; last[0] = v; });
        // The label is exactly "Bool", which keeps this parameter out of MIDI learn; B below has
        // "bool" in lower case and does get a slot.
        createParameter ("Switch", "Switch", "Bool", unit, {}, 1.0f, {}, [this] (float v) { ++calls[1]; last[1] = v; });
        createParameter ("B", "B", "bool", unit, {}, 0.5f, {}, [this] (float v) { ++calls[2]; last[2] = v; });
        finishConstruction();
    }

    double getTailLengthSeconds() const override { return 0.0; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    // Indexed by order of creation: 0 for A, 1 for Switch, 2 for B. These are plain ints, so the
    // callbacks must run on the test's own thread.
    int calls[3] {};
    float last[3] {};
    double preparedAt = 0.0;
    int blocks = 0;

protected:
    void prepareEngine (double sampleRate) override { preparedAt = sampleRate; }
    void processAudio (juce::AudioBuffer<float>&) override { ++blocks; }
};

using testing_support::settingsFile;
} // namespace

class Frame : public testing_support::FreshFolders
{
};

TEST_F (Frame, FirstInstanceWritesTheMidiMapIntoTheSettingsFile)
{
    {
        // The inner scope destroys the processor before the file is opened, so the test reads what
        // is left on disk and not what a live instance still holds.
        VornelChorusAudioProcessor processor;
        EXPECT_EQ (processor.getNumMidiLearnSlots(), 7);
    }
    const auto file = settingsFile ("Vornel Chorus");
    ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();

    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    juce::PropertiesFile stored (file, options);
    EXPECT_EQ (stored.getIntValue ("initialized"), 1);
    // The keys are the slot numbers as text, 0 to 6, each with -1 in a new file. That key 7 is
    // absent shows that exactly the seven slots were written.
    for (int slot = 0; slot < 7; ++slot)
        EXPECT_EQ (stored.getValue (juce::String (slot)), "-1") << slot;
    EXPECT_FALSE (stored.containsKey ("7"));
}

// Slots are numbered over the parameters that have one, not over all parameters: B is the third
// parameter but takes slot 1, because Switch is passed over and answers -1.
TEST_F (Frame, OnlyTheExactBoolLabelSkipsTheMidiLearnSlot)
{
    CountingProcessor processor;
    ASSERT_EQ (processor.getNumMidiLearnSlots(), 2);
    EXPECT_EQ (processor.midiLearnIds, (std::vector<juce::String> { "A", "B" }));
    EXPECT_EQ (processor.getMidiLearnSlot ("Switch"), -1);
    EXPECT_EQ (processor.getMidiLearnSlot ("B"), 1);
}

TEST_F (Frame, PrepareRunsEveryCallbackWithTheCurrentValue)
{
    CountingProcessor processor;
    processor.enableAllBuses();
    // Construction may already have run the callbacks, so the test counts from here and not from
    // zero.
    const int before[3] = { processor.calls[0], processor.calls[1], processor.calls[2] };
    processor.prepareToPlay (48000.0, 256);
    // The second call repeats the same rate and size on purpose: each prepare must run every
    // callback once more, even though no value has changed, which makes two extra calls per
    // parameter.
    processor.prepareToPlay (48000.0, 256);
    EXPECT_EQ (processor.preparedAt, 48000.0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (processor.calls[i], before[i] + 2) << i;
    EXPECT_FLOAT_EQ (processor.last[0], 0.25f);
    EXPECT_FLOAT_EQ (processor.last[1], 1.0f);
    EXPECT_FLOAT_EQ (processor.last[2], 0.5f);
}

TEST_F (Frame, FixedAnswersToTheHost)
{
    CountingProcessor processor;
    EXPECT_EQ (processor.getName(), "Vornel Frame Test");
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");
    // There is a single program, so an index beyond it is ignored and the current one stays 0.
    processor.setCurrentProgram (3);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getBypassParameter(), nullptr);
    EXPECT_EQ (processor.getTagText(), "none");

    // Starts as a non-null pointer so that the nullptr check below proves that the call cleared
    // it.
    void* out = &processor;
    Steinberg::TUID anyId {};
    EXPECT_EQ (processor.queryInterface (anyId, &out), 3);
    EXPECT_EQ (out, nullptr);
}

TEST_F (Frame, OnlyMonoOrStereoBusesAreAccepted)
{
    CountingProcessor processor;
    using Set = juce::AudioChannelSet;
    // Builds a layout with one input and one output bus, the shape the checks below vary.
    auto layout = [] (Set in, Set out)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };
    EXPECT_TRUE (processor.checkBusesLayoutSupported (layout (Set::stereo(), Set::stereo())));
    EXPECT_TRUE (processor.checkBusesLayoutSupported (layout (Set::mono(), Set::mono())));
    EXPECT_TRUE (processor.checkBusesLayoutSupported (layout (Set::mono(), Set::stereo())));
    // The two refusals put the oversized set on different sides, first the output and then the
    // input, so a check that looked at only one bus would fail here.
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout (Set::stereo(), Set::create5point1())));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout (Set::quadraphonic(), Set::stereo())));
}

TEST_F (Frame, ABlockWithoutChannelsIsHarmless)
{
    // Uses the chorus because its audio code works on the buffer, while the counting processor's
    // processAudio only raises a counter and would prove nothing.
    VornelChorusAudioProcessor processor;
    processor.prepareToPlay (44100.0, 64);
    // Two kinds of empty block are tried: no channels but 64 samples, then two channels with no
    // samples. Returning from both calls is the whole test.
    juce::AudioBuffer<float> empty (0, 64);
    juce::MidiBuffer midi;
    processor.processBlock (empty, midi);
    juce::AudioBuffer<float> noSamples (2, 0);
    processor.processBlock (noSamples, midi);
    SUCCEED();
}

TEST_F (Frame, ValuesThatAreNotNumbersNeverReachTheEngine)
{
    VornelChorusAudioProcessor processor;
    auto* mix = processor.parameters.getParameter ("Mix");

    // A host setting NaN: the engine takes the parameter's default.
    mix->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
    // The engine's own copy is read as well as the parameter's, because NaN in the engine would
    // spread through every sample computed from it. It is read without pumping messages, so the
    // callback must have run inside the set call.
    EXPECT_FLOAT_EQ (processor.engine.mix.load(), 0.5f);

    // A typed "nan" or "inf" reads as the default.
    for (const char* text : { "nan", "inf", "-inf" })
        EXPECT_FLOAT_EQ (mix->getValueForText (text), mix->getDefaultValue()) << text;

    // JUCE's tree takes a value from any child with the parameter's id, not only "PARAM".
    juce::MemoryBlock blob;
    // Wraps the XML in JUCE's binary form, the form in which a host hands back a saved session.
    juce::AudioProcessor::copyXmlToBinary (
        *juce::parseXML ("<ChorusParams presetName=\"\"><Other id=\"Mix\" value=\"nan\"/></ChorusParams>"), blob);
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
    // Only finiteness is asked for, in the parameter and in the engine, so either may settle on
    // any ordinary number.
    EXPECT_TRUE (std::isfinite (mix->getValue()));
    EXPECT_TRUE (std::isfinite (processor.engine.mix.load()));
}

namespace
{
// A plug-in with a momentary trigger and a switch, as the mode-stepping plug-ins have them.
class TriggerProcessor : public PluginFrame
{
public:
    // Rows and callbacks come as two lists joined by the parameter's id, so an id must be spelt
    // the same in both. The row kinds are what the test compares: Step acts on a press, while Hold
    // passes its value on.
    TriggerProcessor() : PluginFrame ("Vornel Trigger Test", "TriggerTestParams")
    {
        using Row = vornel::ParameterRow;
        // The interval of 1 makes onOff snap to 0 or 1, whereas level moves freely between them.
        const juce::NormalisableRange<float> level (0.0f, 1.0f), onOff (0.0f, 1.0f, 1.0f);
        createParameters ({ { Row::plain, "Level", "Level", "%", level, 0.5f, {}, vornel::notInLegacyStream },
                            { Row::trigger, "Step", "Step", " ", onOff, 0.0f, {}, vornel::notInLegacyStream },
                            { Row::meta, "Hold", "Hold", " ", onOff, 0.0f, {}, vornel::notInLegacyStream } },
                          { { "Level", [] (float) {} },
                            { "Step", [this] (float) { ++steps; } },
                            { "Hold", [this] (float v) { hold = v; } } });
        finishConstruction();
    }

    double getTailLengthSeconds() const override { return 0.0; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    // Goes the way a host's change goes, not through a saved state. With a range of 0 to 1 the
    // normalised value equals the plain one, so press (1.0f) is down and press (0.0f) is up.
    void press (float value) { parameters.getParameter ("Step")->setValueNotifyingHost (value); }

    std::atomic<int> steps { 0 };
    float hold = -1.0f;

protected:
    void prepareEngine (double) override {}
    void processAudio (juce::AudioBuffer<float>&) override {}
};
} // namespace

// A step belongs to a rise from 0 to 1 made by a press. The sequence 1, 1, 0, 1 therefore gives 1,
// 1, 1 and 2 steps: holding and releasing add nothing.
TEST_F (Frame, TriggerFiresOncePerPressAndNeverFromARestoreOrAPrepare)
{
    TriggerProcessor p;
    auto* step = p.parameters.getParameter ("Step");
    auto* hold = p.parameters.getParameter ("Hold");
    EXPECT_TRUE (step->isMetaParameter());
    EXPECT_TRUE (hold->isMetaParameter());
    EXPECT_EQ (step->getDefaultValue(), 0.0f);
    EXPECT_EQ (hold->getDefaultValue(), 0.0f);
    EXPECT_EQ (p.getMidiLearnSlot ("Step"), 1);

    p.press (1.0f);
    p.press (1.0f); // held: no second edge
    EXPECT_EQ (p.steps, 1);
    p.press (0.0f);
    EXPECT_EQ (p.steps, 1);
    p.press (1.0f);
    EXPECT_EQ (p.steps, 2);

    // A session saved mid-press: restoring it, preparing and loading it as a preset act on nothing.
    juce::MemoryBlock saved;
    // Taken right after a press without a release, so the saved value of Step is 1.
    p.getStateInformation (saved);
    TriggerProcessor restored;
    restored.setStateInformation (saved.getData(), (int) saved.getSize());
    restored.prepareToPlay (48000.0, 512);
    restored.setPresetState (restored.copyState());
    restored.prepareToPlay (44100.0, 64);
    EXPECT_EQ (restored.steps, 0);
    // The restored value itself is kept at 1; it is only the action that must not happen.
    EXPECT_EQ (restored.parameters.getRawParameterValue ("Step")->load(), 1.0f);

    // The edge re-armed at the restored value: release, then the next press steps once.
    restored.press (1.0f);
    // Step is already at 1 after the restore, so pressing again is no rise. Were the edge still
    // armed from 0, this would count a step.
    EXPECT_EQ (restored.steps, 0);
    restored.press (0.0f);
    restored.press (1.0f);
    EXPECT_EQ (restored.steps, 1);

    // A state that moves the trigger from 0 to 1 is not a press either.
    p.press (0.0f);
    juce::MemoryBlock released;
    p.getStateInformation (released);
    TriggerProcessor fromReleased;
    fromReleased.setStateInformation (released.getData(), (int) released.getSize());
    // The earlier blob still holds Step at 1, so loading it over the released state raises the
    // value from 0 to 1 through a restore alone.
    fromReleased.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (fromReleased.steps, 0);
}

namespace
{
// Rows whose legacy positions differ from their order, one of them not in the stream at all.
class LegacyOrderProcessor : public PluginFrame
{
public:
    // The last number in a row is its position in the legacy stream: C comes first with 0, A
    // second with 1, and New has none. The order of the rows themselves is what the host sees, so
    // the two orders can be told apart.
    LegacyOrderProcessor() : PluginFrame ("Vornel Legacy Order Test", "LegacyOrderTestParams")
    {
        using Row = vornel::ParameterRow;
        const juce::NormalisableRange<float> unit (0.0f, 1.0f);
        createParameters ({ { Row::plain, "A", "A", "", unit, 0.5f, {}, 1 },
                            { Row::plain, "New", "New", "", unit, 0.5f, {}, vornel::notInLegacyStream },
                            { Row::plain, "C", "C", "", unit, 0.5f, {}, 0 } },
                          { { "A", [] (float) {} }, { "New", [] (float) {} }, { "C", [] (float) {} } });
        finishConstruction();
    }

    double getTailLengthSeconds() const override { return 0.0; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

protected:
    void prepareEngine (double) override {}
    void processAudio (juce::AudioBuffer<float>&) override {}
};
} // namespace

TEST_F (Frame, TheLegacyStreamFollowsTheRowsPositions)
{
    LegacyOrderProcessor p;
    // Sorted by position and without New, so this list has two entries where the plug-in has three
    // parameters.
    EXPECT_EQ (p.getLegacyParameterIds(), (std::vector<juce::String> { "C", "A" }));
    const juce::StringArray hostOrder { "A", "New", "C" };
    // The host's order must stay that of the rows, whatever the legacy positions say.
    for (int i = 0; i < hostOrder.size(); ++i)
        EXPECT_EQ (dynamic_cast<juce::RangedAudioParameter*> (p.getParameters()[i])->getParameterID(), hostOrder[i]);

    // The first float goes to position 0, so C becomes 0.75 and A 0.25; reading in row order would
    // swap them. New is not carried and keeps its default of 0.5. These values are exact in
    // binary, so plain equality is enough.
    const auto stream = testing_support::legacyStream ({ 0.75f, 0.25f });
    p.setStateInformation (stream.getData(), (int) stream.getSize());
    EXPECT_EQ (p.parameters.getRawParameterValue ("C")->load(), 0.75f);
    EXPECT_EQ (p.parameters.getRawParameterValue ("A")->load(), 0.25f);
    EXPECT_EQ (p.parameters.getRawParameterValue ("New")->load(), 0.5f);

    // One float per carried row: a stream with one for every row belongs to something else.
    const auto tooLong = testing_support::legacyStream ({ 0.1f, 0.1f, 0.1f });
    p.setStateInformation (tooLong.getData(), (int) tooLong.getSize());
    // The stream is refused as a whole and not read as far as it fits: C keeps 0.75 from the
    // previous load instead of taking 0.1.
    EXPECT_EQ (p.parameters.getRawParameterValue ("C")->load(), 0.75f);
}
