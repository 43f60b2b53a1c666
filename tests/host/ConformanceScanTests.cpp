// What a host learns when it scans a plug-in, and instances that hosts make only to scan them.

#include "ConformanceSupport.h"

using namespace conformance;

using ConformanceScan = ConformanceTest;

TEST_P (ConformanceScan, DescribesNameMakerAndBuses)
{
    juce::PluginDescription description;
    ASSERT_TRUE (harness.describe (bundle(), format(), description).wasOk());
    EXPECT_EQ (description.name, bundle().title);
    EXPECT_EQ (description.manufacturerName, "Kelvane");
    // The version a host lists is the one the editor's version line shows.
    if (format() == Format::vst3)
    {
        EXPECT_EQ (description.version, bundle().version);
    }
    EXPECT_FALSE (description.isInstrument);
    EXPECT_NE (description.uniqueId, 0);

    juce::String error;
    auto instance = harness.create (bundle(), format(), error);
    ASSERT_NE (instance, nullptr) << error;
    EXPECT_EQ (instance->getBusCount (true), 1);
    EXPECT_EQ (instance->getBusCount (false), 1);
    EXPECT_TRUE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_TRUE (instance->hasEditor());
    EXPECT_GE (instance->getTailLengthSeconds(), 0.0);
    // Stereo by default; JUCE's VST3 scan leaves the channel counts to the instance.
    EXPECT_EQ (instance->getBus (true, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (instance->getBus (false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
}

// Every parameter shows a name and a text for every value; a number it shows reads back as the
// same number, and nothing typed in (numbers out of range, words) leaves the range.
TEST_P (ConformanceScan, ParametersHaveNamesTextsAndRanges)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    const auto params = vornel::host::pluginParameters (*instance);
    ASSERT_FALSE (params.isEmpty());

    juce::StringArray names;
    for (auto* p : params)
    {
        const auto name = p->getName (100);
        SCOPED_TRACE (name.toStdString());
        EXPECT_TRUE (name.isNotEmpty());
        EXPECT_FALSE (names.contains (name)) << "two parameters share the name";
        names.add (name);

        const auto def = p->getDefaultValue();
        EXPECT_GE (def, 0.0f);
        EXPECT_LE (def, 1.0f);
        EXPECT_GE (p->getValue(), 0.0f);
        EXPECT_LE (p->getValue(), 1.0f);
        EXPECT_GT (p->getNumSteps(), 1);

        for (float v : { 0.0f, 0.1f, 0.25f, 0.5f, 0.75f, 0.9f, 1.0f })
        {
            const auto text = p->getText (v, 100);
            EXPECT_TRUE (text.isNotEmpty()) << "value " << v;
            // Texts such as "On" or "1/16 T" are read as numbers by JUCE's default reader, so
            // only plain numbers are asked to come back as themselves.
            if (text.trim().containsOnly ("-+.0123456789"))
            {
                EXPECT_EQ (p->getText (p->getValueForText (text), 100), text) << "value " << v;
            }
        }
        for (const char* typed : { "", "abc", "inf", "-inf", "1e30", "-1e30", "12345678901234567890" })
        {
            const auto value = p->getValueForText (typed);
            EXPECT_TRUE (value >= 0.0f && value <= 1.0f) << "typed \"" << typed << "\" gives " << value;
        }
    }
}

// Both formats show the same parameters. (Their texts differ: LV2 has no way to ask the plug-in
// for a value's text, so JUCE's LV2 host shows the port's number.)
using ConformanceFormats = ConformanceTest;

TEST_P (ConformanceFormats, AgreeOnTheParameters)
{
    juce::String error;
    auto vst3 = harness.load (bundle(), Format::vst3, 44100.0, 512, error);
    ASSERT_NE (vst3, nullptr) << error;
    auto lv2 = harness.load (bundle(), Format::lv2, 44100.0, 512, error);
    ASSERT_NE (lv2, nullptr) << error;

    auto describeAll = [] (juce::AudioPluginInstance& instance)
    {
        juce::StringArray lines;
        for (auto* p : vornel::host::pluginParameters (instance))
            lines.add (p->getName (100) + (p->isDiscrete() || p->getNumSteps() == 2 ? " (stepped)" : ""));
        // JUCE's LV2 host lists the ports by symbol, not in the plug-in's order.
        lines.sortNatural();
        return lines.joinIntoString ("\n");
    };
    EXPECT_EQ (describeAll (*vst3), describeAll (*lv2));
}

// Hosts create instances only to scan them, many times over, and sometimes several at once.
TEST_P (ConformanceScan, SurvivesManyShortLivedInstances)
{
    juce::String error;
    for (int round = 0; round < 20; ++round)
    {
        auto instance = harness.create (bundle(), format(), error);
        ASSERT_NE (instance, nullptr) << "round " << round << ": " << error;
        EXPECT_FALSE (vornel::host::pluginParameters (*instance).isEmpty());
    }

    std::vector<std::unique_ptr<juce::AudioPluginInstance>> alive;
    for (int i = 0; i < 6; ++i)
    {
        alive.push_back (harness.create (bundle(), format(), error));
        ASSERT_NE (alive.back(), nullptr) << error;
    }
    // Closed in another order than opened.
    for (size_t i = 0; i < alive.size(); i += 2)
        alive[i].reset();
    alive.clear();

    // Still loads and plays afterwards.
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    TestSignal signal (44100.0);
    signal.fill (buffer, 512);
    instance->processBlock (buffer, midi);
    EXPECT_EQ (firstUnsoundSample (buffer, 512), "");
}

INSTANTIATE_TEST_SUITE_P (Bundles, ConformanceScan, testing::ValuesIn (allCases()), caseName);
INSTANTIATE_TEST_SUITE_P (Bundles, ConformanceFormats, testing::ValuesIn (casesIn (Format::vst3)), caseName);
