/*
 * Drives a real delay processor through the calls a host makes: parameter access, state restore,
 * tail query and block processing. Values enter as text, as normalised numbers or as a saved
 * state, and are read back from the raw parameter atomics and the engine's own atomics, so the
 * path between them is covered too. The fixture holds the processor by value, and the test
 * framework builds a new fixture for each test, so nothing carries over.
 */
#include "plugins/delay/DelayProcessor.h"
#include "support/ProcessorTestSupport.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using testing_support::param;
using testing_support::setPlain;

namespace
{
// The name fixed here is the one the legacy test expects back as the current preset.
juce::MemoryBlock legacyStream (std::initializer_list<float> values)
{
    return testing_support::legacyStream (values, "Echo", 2);
}
} // namespace

// The base is constructed before p and destroyed after it, so what its constructor sets up is in
// place before the processor starts.
class DelayProcessor : public testing_support::FreshFolders
{
protected:
    VornelDelayAudioProcessor p;
};

TEST_F (DelayProcessor, ParametersAsTheHostSeesThem)
{
    testing_support::expectParameterTable (p);
    // A meta parameter tells the host that moving it may change others; exactly the one named
    // "Sync" must say so.
    for (auto* parameter : p.getParameters())
        EXPECT_EQ (parameter->isMetaParameter(), parameter->getName (100) == "Sync");
    EXPECT_EQ (p.getNumMidiLearnSlots(), 10);
}

TEST_F (DelayProcessor, TimeSnapsToWholeMillisecondsInsideItsRange)
{
    auto& time = param (p, "Time");
    EXPECT_EQ (time.convertFrom0to1 (0.0f), 10.0f);
    // Half travel gives 1103, not the linear middle 2005, so short times get more of the knob.
    // Likewise 500 sits at 0.3195, where a linear range would put it at 0.1228.
    EXPECT_EQ (time.convertFrom0to1 (0.5f), 1103.0f);
    EXPECT_EQ (time.convertFrom0to1 (1.0f), 4000.0f);
    EXPECT_NEAR (time.convertTo0to1 (500.0f), 0.3195f, 1e-4f);
    for (auto [typed, expected] : { std::pair { "123.4", 123.0f }, { "0", 10.0f }, { "5000", 4000.0f } })
    {
        time.setValueNotifyingHost (time.getValueForText (typed));
        EXPECT_EQ (time.convertFrom0to1 (time.getValue()), expected) << typed;
    }
    time.setValueNotifyingHost (time.convertTo0to1 (123.0f));
    EXPECT_EQ (time.getCurrentValueAsText(), "123");
}

TEST_F (DelayProcessor, DelayTypeTextsAndSyncSwitch)
{
    auto& type = param (p, "TapeMode");
    const char* names[] = { "Tape Delay", "BBD 1024", "BBD 2048", "BBD 4096", "BBD 8192", "BBD 16384", "BBD 32768" };
    for (int k = 0; k <= 6; ++k)
        EXPECT_EQ (type.getText (type.convertTo0to1 ((float) k), 20), names[k]);

    // Off comes first so that the later switch to on is a real change, whatever the initial state
    // was.
    setPlain (p, "Sync", 0.0f);
    EXPECT_FALSE (p.syncActive.load());
    EXPECT_FALSE (p.engine.syncOn.load());
    setPlain (p, "Sync", 1.0f);
    EXPECT_TRUE (p.syncActive.load());
    EXPECT_TRUE (p.engine.syncOn.load());
}

TEST_F (DelayProcessor, LegacyPresetsDeriveTheSyncDivisionFromTheTime)
{
    struct Case { float time; float syncIndex; };
    // The stream has no sync index, so one must be derived: 24 gives 10, the rest give 9. As 25 is
    // closer to 24 than to 18 yet gives 9, this is not a nearest-value search.
    for (auto c : { Case { 24.0f, 10.0f }, Case { 500.0f, 9.0f }, Case { 18.0f, 9.0f }, Case { 25.0f, 9.0f } })
    {
        // Time, Feedback, Tone, Spin, Mix, Sync, Bypass, TapeMode, PingPong
        const auto blob = legacyStream ({ c.time, 40.0f, 70.0f, 10.0f, 30.0f, 0.0f, 1.0f, 2.0f, 0.5f });
        p.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_EQ (p.parameters.getRawParameterValue ("SyncTIME")->load(), c.syncIndex) << c.time;
        EXPECT_EQ (p.parameters.getRawParameterValue ("Time")->load(), std::max (10.0f, c.time));
    }
    EXPECT_EQ (p.parameters.getRawParameterValue ("Feedback")->load(), 40.0f);
    EXPECT_EQ (p.parameters.getRawParameterValue ("TapeMode")->load(), 2.0f);
    EXPECT_NEAR (p.parameters.getRawParameterValue ("PingPong")->load(), 0.5f, 1e-6f);
    EXPECT_EQ (p.getCurrentPresetPath().getFileName(), "Echo");
}

TEST_F (DelayProcessor, SyncIndexOutsideTheTableIsHeldInside)
{
    // A damaged state holding a huge or non-finite SyncTIME must not index past the table.
    for (const char* stored : { "1e30", "-7", "nan", "33.9" })
    {
        // Starting from a juce::String makes the following + join text instead of moving a
        // pointer.
        const auto xml = juce::String ("<DelayParams presetName=\"\"><PARAM id=\"SyncTIME\" value=\"") + stored
                         + "\"/></DelayParams>";
        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xml), blob);
        p.setStateInformation (blob.getData(), (int) blob.getSize());
        const float index = p.parameters.getRawParameterValue ("SyncTIME")->load();
        // NaN fails both comparisons, so the two bounds also reject a non-finite index.
        EXPECT_GE (index, 0.0f) << stored;
        EXPECT_LE (index, 33.0f) << stored;
        EXPECT_TRUE (std::isfinite (p.engine.syncFactor.load())) << stored;
        EXPECT_TRUE (param (p, "SyncTIME").getCurrentValueAsText().startsWith ("[")) << stored;
    }
}

TEST_F (DelayProcessor, TailOutlastsEveryEchoAndFitsEveryWrapper)
{
    // 86400 s is a full day; at 96 kHz that is 8,294,400,000 samples, more than 32 bits can count.
    EXPECT_EQ (p.getTailLengthSeconds(), 86400.0);
    // The VST3 wrapper counts the tail in 32-bit samples; there it is reported as infinite.
    EXPECT_EQ (VornelDelayAudioProcessor::tailLengthFor (juce::AudioProcessor::wrapperType_VST3),
               std::numeric_limits<double>::infinity());
    EXPECT_EQ (VornelDelayAudioProcessor::tailLengthFor (juce::AudioProcessor::wrapperType_LV2), 86400.0);
}

TEST_F (DelayProcessor, HostTempoReachesTheEditorsCopy)
{
    struct FixedTempo : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            // 93 differs from the 120 a new processor starts with, so an untouched copy cannot
            // pass.
            info.setBpm (93.0);
            return info;
        }
    } playHead;
    p.setPlayHead (&playHead);
    p.enableAllBuses();
    p.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    EXPECT_FLOAT_EQ (p.hostTempo.load(), 93.0f);
    // The play head is a local and dies before p, so the pointer must be dropped here.
    p.setPlayHead (nullptr);
}
