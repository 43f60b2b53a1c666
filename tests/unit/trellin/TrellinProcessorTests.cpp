/*
 * Drives one Trellin processor the way a host would and checks what its parameters, saved state
 * and engine hold afterwards. Most of the care goes into Freeze, which takes over Feedback and
 * Input while it is on and must give them back, also across a prepare, a save and a restore.
 * Freeze changes become visible in the parameters only after an audio block followed by
 * writeFreezeParameters, so the tests run that pair before they look. The rest covers parameter
 * callbacks, legacy streams, pitch steps, model files, bus layouts and the tail length.
 */
#include "plugins/trellin/TrellinParameters.h"
#include "plugins/trellin/TrellinProcessor.h"
#include "shared/presets/HostState.h"
#include "support/AudioTestSupport.h"
#include "support/ProcessorTestSupport.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using testing_support::param;
using testing_support::setPlain;

namespace
{
// Fixes the preset name to "Cloud", which the restore test expects to find again in the current
// preset path.
juce::MemoryBlock legacyStream (std::initializer_list<float> values)
{
    return testing_support::legacyStream (values, "Cloud", 2);
}
} // namespace

// GoogleTest builds a new fixture for each test, so no test sees another's parameters. The
// FreshFolders base is constructed before the processor member, and its setup is therefore done by
// the time the processor is made.
class TrellinProcessor : public testing_support::FreshFolders
{
protected:
    float plain (const char* id) const { return p->parameters.getRawParameterValue (id)->load(); }

    // One stereo block of silence, then the freeze's parameter writes as the timer makes them.
    void processBlock()
    {
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        juce::MidiBuffer midi;
        p->processBlock (buffer, midi);
        // This has to follow the block: a freeze that was just switched on waits for the audio
        // side to take it up, and only then are there values to write.
        p->writeFreezeParameters();
    }

    // Puts the processor in a playable state at 44.1 kHz with 64-sample blocks, the size
    // processBlock uses. Tests also call it a second time, as a host does when its settings
    // change, to check what survives.
    void prepare()
    {
        p->enableAllBuses();
        p->setRateAndBufferSizeDetails (44100.0, 64);
        p->prepareToPlay (44100.0, 64);
    }

    std::unique_ptr<VornelTrellinAudioProcessor> p = std::make_unique<VornelTrellinAudioProcessor>();
};

TEST_F (TrellinProcessor, ParametersAsTheHostSeesThem)
{
    testing_support::expectParameterTable (*p);
    for (auto* parameter : p->getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (parameter)->getParameterID();
        // Freeze changes other parameters, Feedback and Input among them, which is what a host is
        // told by the meta flag. Every parameter besides these two must report false.
        EXPECT_EQ (parameter->isMetaParameter(), id == "Freeze" || id == "TimeMod") << id;
    }
    EXPECT_EQ (p->getNumMidiLearnSlots(), 13);
    EXPECT_EQ (p->getName(), "Vornel Trellin");
    EXPECT_EQ (p->getStateType(), "TrellinParams");
}

TEST_F (TrellinProcessor, ModelTextRoundsHalvesAwayFromZero)
{
    // The value is rounded first and looked up afterwards: 2.4 becomes 2 and 2.5 becomes 3, while
    // -0.6 becomes -1 and falls below the first index. 6 is one past the last model, and NaN must
    // give "err" too.
    struct Case { float value; const char* text; };
    for (auto c : { Case { 0, "Steady Big" }, Case { 1, "Steady Medium" }, Case { 2.4f, "Steady Small" },
                    Case { 2.5f, "Fast Paced Big" }, Case { 4, "Fast Paced Medium" }, Case { 5, "Fast Paced Small" },
                    Case { 6, "err" }, Case { -0.6f, "err" }, Case { std::numeric_limits<float>::quiet_NaN(), "err" } })
        EXPECT_EQ (vornel::trellin::modelText (c.value, 20), c.text) << c.value;
    auto& model = param (*p, "Model");
    EXPECT_EQ (model.getText (model.convertTo0to1 (5.0f), 20), "Fast Paced Small");
}

TEST_F (TrellinProcessor, ParameterCallbacksReachTheEngine)
{
    struct Case { const char* id; float plain; std::function<bool (const trellin::TrellinEngine&)> holds; };
    // Feedback and Spin reach the engine as fractions, so 25 becomes 0.25 and 100 becomes 1; the
    // others checked here keep their plain units. Bypass runs the other way round: 0 sets
    // bypassed. Density, Time and Model must also raise a changed flag beside the value.
    const Case cases[] = {
        { "Input", -12.0f, [] (auto& e) { return e.inputDb.load() == -12.0f; } },
        { "Feedback", 25.0f, [] (auto& e) { return std::fabs (e.feedbackAmount.load() - 0.25f) < 1e-6f; } },
        { "Density", 9.0f, [] (auto& e) { return e.densityValue.load() == 9.0f && e.densityChanged.load(); } },
        { "Time", 123.4f, [] (auto& e) { return std::fabs (e.timeMs.load() - 123.4f) < 1e-3f && e.timeChanged.load(); } },
        { "Tone", 90.0f, [] (auto& e) { return e.toneNote.load() == 90.0f; } },
        { "Mix", 40.0f, [] (auto& e) { return e.mixPercent.load() == 40.0f; } },
        { "Bypass", 0.0f, [] (auto& e) { return e.bypassed.load(); } },
        { "Output", -3.0f, [] (auto& e) { return e.outputDb.load() == -3.0f; } },
        { "Model", 3.0f, [] (auto& e) { return e.modelIndex.load() == 3 && e.modelChanged.load(); } },
        { "Spin", 100.0f, [] (auto& e) { return e.spinAmount.load() == 1.0f; } },
        { "Expert", 1.0f, [] (auto& e) { return e.expertMode.load(); } },
    };
    for (const auto& c : cases)
    {
        setPlain (*p, c.id, c.plain);
        // No block runs between the write and this check, so the callback must have stored the
        // value by the time setPlain returns.
        EXPECT_TRUE (c.holds (p->engine)) << c.id;
    }
}

TEST_F (TrellinProcessor, LegacyStreamOfFifteenFloatsRestoresEveryParameter)
{
    // Input, Feedback, Density, Time, Tone, PitchSemi, PitchCents, Mix, Bypass, Freeze, Output,
    // TimeMod, Model, Spin, Expert
    const auto blob = legacyStream ({ -6, 30, 12, 750, 80, 7, 25, 65, 1, 0, -2, 0, 4, 33, 1 });
    // The floats are matched by position: the sixth, 7, is PitchSemi and the seventh, 25, is
    // PitchCents. Moving one entry of the list would shift every value after it to the wrong
    // parameter.
    p->setStateInformation (blob.getData(), (int) blob.getSize());
    struct Case { const char* id; float value; };
    for (auto c : { Case { "Input", -6 }, Case { "Feedback", 30 }, Case { "Density", 12 }, Case { "Time", 750 },
                    Case { "Tone", 80 }, Case { "PitchSemi", 7 }, Case { "PitchCents", 25 }, Case { "Mix", 65 },
                    Case { "Output", -2 }, Case { "Model", 4 }, Case { "Spin", 33 }, Case { "Expert", 1 } })
        EXPECT_NEAR (plain (c.id), c.value, 1e-4f) << c.id;
    EXPECT_EQ (p->getCurrentPresetPath().getFileName(), "Cloud");
    // A restored TimeMod sets the direction only.
    EXPECT_FALSE (p->engine.network.tape.pitchStepPending.load());
}

TEST_F (TrellinProcessor, FreezeOnThenOffGivesBackInputAndFeedback)
{
    prepare();
    // These are the values to be given back. They differ from the 100 and -60 that Freeze writes,
    // so a second capture taken while frozen would show up at the end as 100 and -60 in place of
    // 35 and -10.
    setPlain (*p, "Feedback", 35.0f);
    setPlain (*p, "Input", -10.0f);
    setPlain (*p, "Freeze", 1.0f);
    processBlock();
    EXPECT_FLOAT_EQ (plain ("Feedback"), 100.0f);
    EXPECT_FLOAT_EQ (plain ("Input"), -60.0f);

    // A prepare while frozen keeps what Freeze will give back.
    prepare();
    processBlock();
    EXPECT_FLOAT_EQ (plain ("Feedback"), 100.0f);

    setPlain (*p, "Freeze", 0.0f);
    processBlock();
    EXPECT_NEAR (plain ("Feedback"), 35.0f, 1e-4f);
    EXPECT_NEAR (plain ("Input"), -10.0f, 1e-4f);
}

TEST_F (TrellinProcessor, ASessionSavedWhileFrozenComesBackFrozen)
{
    prepare();
    setPlain (*p, "Feedback", 42.0f);
    setPlain (*p, "Input", -3.0f);
    setPlain (*p, "Freeze", 1.0f);
    processBlock();
    juce::MemoryBlock saved;
    p->getStateInformation (saved);

    // A new processor stands for a reopened session; whatever it knows about 42 and -3 can only
    // have come from the saved blob, since the live parameters read 100 and -60 at the time of the
    // save.
    p = std::make_unique<VornelTrellinAudioProcessor>();
    prepare();
    p->setStateInformation (saved.getData(), (int) saved.getSize());
    processBlock();
    EXPECT_TRUE (p->engine.freezeActive.load());
    EXPECT_FLOAT_EQ (plain ("Feedback"), 100.0f);
    // The saved values stay out of the live state, so presets never carry them.
    EXPECT_FALSE (p->getPresetState().hasProperty (VornelTrellinAudioProcessor::frozenFeedbackProperty));

    setPlain (*p, "Freeze", 0.0f);
    processBlock();
    EXPECT_NEAR (plain ("Feedback"), 42.0f, 1e-4f);
    EXPECT_NEAR (plain ("Input"), -3.0f, 1e-4f);

    // Saved again unfrozen, the state has no freeze values.
    p->getStateInformation (saved);
    // The freeze values exist only as attributes of the saved XML, so the blob is read back to
    // look for them. The null check comes first because the next line dereferences the result.
    const auto xml = vornel::state::readStateBlob (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_FALSE (xml->hasAttribute (VornelTrellinAudioProcessor::frozenFeedbackProperty));
}

TEST_F (TrellinProcessor, PrepareAndPresetLoadsPostNoPitchStep)
{
    prepare();
    setPlain (*p, "PitchSemi", 12.0f);
    p->pitchUpClicked();
    auto& tape = p->engine.network.tape;
    // exchange reads the flag and clears it in one step; without the clearing, the checks below
    // would see this click's step and not a new one.
    ASSERT_TRUE (tape.pitchStepPending.exchange (false));
    EXPECT_EQ (tape.pitchStepSemitones.load(), 12.0f);

    prepare();
    EXPECT_FALSE (tape.pitchStepPending.load());

    auto preset = p->copyState();
    // The preset keeps PitchSemi at 12 and changes only TimeMod, so a step posted by the load
    // could come only from the direction being set.
    preset.getChildWithProperty ("id", "TimeMod").setProperty ("value", 1.0, nullptr);
    p->setPresetState (preset);
    EXPECT_FALSE (tape.pitchStepPending.load());

    // Host automation of TimeMod still steps on a change of direction.
    setPlain (*p, "TimeMod", 0.0f);
    // TimeMod goes from the preset's 1 to 0, which turns the direction round, so the step has the
    // size of PitchSemi with its sign reversed: 12 becomes -12.
    EXPECT_TRUE (tape.pitchStepPending.exchange (false));
    EXPECT_EQ (tape.pitchStepSemitones.load(), -12.0f);
}

TEST_F (TrellinProcessor, TailFitsEveryWrapper)
{
    // 86400 seconds is 24 hours. VST3 is given infinity, while LV2 and a processor made directly,
    // as here, get the finite number.
    EXPECT_EQ (p->getTailLengthSeconds(), 86400.0);
    EXPECT_EQ (VornelTrellinAudioProcessor::tailLengthFor (juce::AudioProcessor::wrapperType_VST3),
               std::numeric_limits<double>::infinity());
    EXPECT_EQ (VornelTrellinAudioProcessor::tailLengthFor (juce::AudioProcessor::wrapperType_LV2), 86400.0);
}

TEST_F (TrellinProcessor, ModelsComeFromTheFactoryModelsFolderAtEachPrepare)
{
    const auto folder = testing_support::dataFolder ("Vornel Trellin").getChildFile ("Factory Models");
    EXPECT_EQ (p->getModelFolder(), folder);
    prepare();
    // The folder does not exist yet, so these two models do not come from files. Once it holds one
    // file the count is 1: file models replace them and are not added to them.
    EXPECT_EQ (p->engine.models.count, 2);

    ASSERT_TRUE (folder.createDirectory());
    juce::String text;
    // Four rows of eight numbers fill the 32 taps row by row, so tap 0 gets the first number, 11,
    // and tap 31 the last one, 18.
    for (int line = 0; line < 4; ++line)
        text << "11,12,13,14,15,16,17,18\n";
    ASSERT_TRUE (folder.getChildFile ("Cloud.txt").replaceWithText (text));
    prepare();
    ASSERT_EQ (p->engine.models.count, 1);
    // The prepare loads the table; a block has to run before the taps are checked for its delays.
    processBlock();
    EXPECT_FLOAT_EQ (p->engine.network.taps[0].delayMs, 11.0f);
    EXPECT_FLOAT_EQ (p->engine.network.taps[31].delayMs, 18.0f);
}

TEST_F (TrellinProcessor, OnlyMonoAndStereoLayoutsAreTaken)
{
    for (const auto& [set, accepted] : { std::pair { juce::AudioChannelSet::mono(), true },
                                        std::pair { juce::AudioChannelSet::stereo(), true },
                                        std::pair { juce::AudioChannelSet::create5point1(), false } })
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        EXPECT_EQ (p->checkBusesLayoutSupported (layout), accepted) << set.getDescription();
    }
}

TEST_F (TrellinProcessor, TheShippedModelsLoadAsTheSixModelsInTheirOrder)
{
    // Reads the model files from the source tree, through a path fixed at build time, so the test
    // needs that tree to be present when it runs.
    const auto shipped = juce::File (VORNEL_SOURCE_DIR).getChildFile ("plugins/trellin/models");
    trellin::ModelStore store;
    store.load (shipped.getFullPathName().toStdString());
    // An ASSERT, because the loop and the table comparison below index the store on the strength
    // of this count.
    ASSERT_EQ (store.count, 6);
    const auto& names = vornel::trellin::modelNames();
    for (int k = 0; k < 6; ++k)
        EXPECT_TRUE (juce::String (store.names[(size_t) k]).endsWith (names[k])) << store.names[(size_t) k];
    // "Small" shortens the "Big" times.
    EXPECT_LT (store.tables[2][0], store.tables[0][0]);
}

TEST_F (TrellinProcessor, ASessionWithoutUsableFreezeValuesComesBackUnfrozen)
{
    prepare();
    // Only frozenFeedback varies while frozenInput stays at 0.5, so one bad value has to be enough
    // to refuse the freeze. Among them are a value that is no number, numbers too high and too
    // low, and a number with a letter after it.
    for (const char* stored : { "nan", "7", "-1", "", "0.5x" })
    {
        const auto xml = juce::String ("<TrellinParams presetName=\"\" frozenFeedback=\"") + stored
                         + "\" frozenInput=\"0.5\"><PARAM id=\"Freeze\" value=\"1\"/><PARAM id=\"Feedback\" "
                           "value=\"70\"/><PARAM id=\"Input\" value=\"-6\"/></TrellinParams>";
        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xml), blob);
        p->setStateInformation (blob.getData(), (int) blob.getSize());
        processBlock();
        EXPECT_FALSE (p->engine.freezeActive.load()) << stored;
        // The Freeze parameter keeps its restored 1 although the engine is not frozen, and
        // Feedback stays at 70 where an engaged freeze would have written 100.
        EXPECT_FLOAT_EQ (plain ("Freeze"), 1.0f) << stored;
        EXPECT_NEAR (plain ("Feedback"), 70.0f, 1e-4f) << stored;
    }
    // Switching Freeze off has nothing to give back here, so Feedback must stay as it is.
    setPlain (*p, "Freeze", 0.0f);
    processBlock();
    EXPECT_NEAR (plain ("Feedback"), 70.0f, 1e-4f);
}

TEST_F (TrellinProcessor, AStateSavedBeforeTheFreezeWritesItsParametersReadsAsOneSavedAfter)
{
    prepare();
    setPlain (*p, "Feedback", 20.0f);
    setPlain (*p, "Freeze", 1.0f);
    // At the early save Feedback still reads 20, at the late one it reads 100. Equal bytes mean
    // that the moment of saving, before or after the freeze writes, makes no difference to the
    // session.
    juce::MemoryBlock early, late;
    p->getStateInformation (early); // engage still waiting for the block
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    p->processBlock (buffer, midi);
    p->writeFreezeParameters();
    p->getStateInformation (late);
    EXPECT_EQ (early, late);

    // Restored, it saves the same bytes again, before and after its own freeze is written.
    auto second = std::make_unique<VornelTrellinAudioProcessor>();
    second->enableAllBuses();
    second->prepareToPlay (44100.0, 64);
    second->setStateInformation (late.getData(), (int) late.getSize());
    juce::MemoryBlock again;
    second->getStateInformation (again);
    EXPECT_EQ (again, late);
    // The restored processor now takes up its own freeze. If it captured the frozen 100 as the
    // value to give back, this last save would differ.
    second->processBlock (buffer, midi);
    second->writeFreezeParameters();
    second->getStateInformation (again);
    EXPECT_EQ (again, late);
}
