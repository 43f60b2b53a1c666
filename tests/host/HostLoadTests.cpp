// The built bundles as a DAW sees them: JUCE's own VST3 and LV2 host classes load each plug-in,
// list its parameters, play audio through it and keep its state.

#include "support/ExpectedParameters.h"
#include "tools/harness/HostHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <map>
#include <vector>

using vornel::host::BuiltBundle;
using vornel::host::Format;

namespace
{
struct Case
{
    BuiltBundle bundle;
    Format format;
};

std::vector<Case> allCases()
{
    std::vector<Case> cases;
    for (const auto& b : vornel::host::builtBundles())
        for (auto f : { Format::vst3, Format::lv2 })
            cases.push_back ({ b, f });
    return cases;
}

std::string caseName (const testing::TestParamInfo<Case>& info)
{
    return info.param.bundle.target.toStdString() + "_" + vornel::host::formatName (info.param.format);
}

// The energy that 200 blocks of a 0.5 sine must at least bring out of a plug-in at its defaults.
// The Trellin normalises its 6561 tap paths for uncorrelated sound, and its echoes arrive over
// ten seconds; in the first seconds a steady sine comes out about 25 dB below the others.
double minimumEnergyAtDefaults (const juce::String& title)
{
    return title == "Vornel Trellin" ? 30.0 : 1000.0;
}

void fillSine (juce::AudioBuffer<float>& buffer, double sampleRate, int& phase)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i, ++phase)
    {
        const auto v = (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * phase / sampleRate));
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.setSample (ch, i, v);
    }
}

// "Name=text" of every parameter of the plug-in itself (not the wrapper's own bypass or MIDI proxies).
juce::StringArray parameterTexts (juce::AudioPluginInstance& instance)
{
    juce::StringArray texts;
    for (auto* p : instance.getParameters())
    {
        const auto name = p->getName (100);
        if (name.startsWithIgnoreCase ("MIDI CC") || name == "Bypass")
            continue;
        texts.add (name + "=" + p->getCurrentValueAsText());
    }
    return texts;
}

// Half a second of a 440 Hz sine through the instance.
juce::AudioBuffer<float> render (juce::AudioPluginInstance& instance, int blocks = 43)
{
    juce::AudioBuffer<float> result (2, 512 * blocks);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    int phase = 0;
    for (int start = 0; start < result.getNumSamples(); start += 512)
    {
        fillSine (block, 44100.0, phase);
        instance.processBlock (block, midi);
        for (int ch = 0; ch < 2; ++ch)
            result.copyFrom (ch, start, block, ch, 0, 512);
    }
    return result;
}

float maxDifference (const juce::AudioBuffer<float>& x, const juce::AudioBuffer<float>& y)
{
    float worst = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < x.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (x.getSample (ch, i) - y.getSample (ch, i)));
    return worst;
}

juce::MemoryBlock stateOf (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock block;
    instance.getStateInformation (block);
    return block;
}
} // namespace

class HostLoad : public testing::TestWithParam<Case>
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> load (double sampleRate = 44100.0, int blockSize = 512)
    {
        juce::String error;
        auto instance = harness.load (GetParam().bundle, GetParam().format, sampleRate, blockSize, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    vornel::host::Harness harness;
};

TEST_P (HostLoad, DescribesItselfAsBuilt)
{
    const auto& bundle = GetParam().bundle;
    juce::PluginDescription description;
    const auto file = GetParam().format == Format::vst3 ? bundle.vst3Bundle : bundle.lv2Bundle;
    ASSERT_TRUE (harness.describe (file, description).wasOk()) << file.getFullPathName();
    EXPECT_EQ (description.name, bundle.title);
    EXPECT_EQ (description.manufacturerName, "Kelvane");
    EXPECT_FALSE (description.isInstrument);

    auto instance = load();
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getTotalNumInputChannels(), 2);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);
    EXPECT_TRUE (instance->acceptsMidi());

    // The parameters each plug-in shows, in order (name as the host lists it), with their texts at
    // the two ends of the range and at the default, and their unit, as a VST3 host shows them.
    // JUCE's LV2 host shows the plain values as numbers and no unit, and a stepped parameter's texts.
    const auto* expected = testing_support::expectedParametersOf (bundle.title.toStdString());
    ASSERT_NE (expected, nullptr) << bundle.title << " has no expected parameter table";
    juce::StringArray shown, wanted;
    std::map<juce::String, juce::AudioProcessorParameter*> byName;
    for (auto* p : instance->getParameters())
        if (! p->getName (100).startsWithIgnoreCase ("MIDI CC")) // the VST3 wrapper's own controller proxies
        {
            shown.add (p->getName (100));
            byName[p->getName (100)] = p;
        }
    shown.removeString ("Bypass");
    for (const auto& row : *expected)
    {
        wanted.add (row.name);
        auto* p = byName[row.name];
        if (p == nullptr)
            continue;
        if (GetParam().format == Format::vst3)
        {
            EXPECT_EQ (p->getText (0.0f, 100), juce::String (row.atStart)) << row.name;
            EXPECT_EQ (p->getText (1.0f, 100), juce::String (row.atEnd)) << row.name;
            EXPECT_EQ (p->getCurrentValueAsText(), juce::String (row.atDefault)) << row.name;
            EXPECT_EQ (p->getLabel(), juce::String (row.label)) << row.name;
        }
        else if (p->isDiscrete()) // a stepped parameter's scale points carry the plug-in's texts
        {
            EXPECT_EQ (p->getText (0.0f, 100), juce::String (row.atStart)) << row.name;
            EXPECT_EQ (p->getText (1.0f, 100), juce::String (row.atEnd)) << row.name;
            EXPECT_EQ (p->getCurrentValueAsText(), juce::String (row.atDefault)) << row.name;
        }
        else
        {
            EXPECT_FLOAT_EQ (p->getText (0.0f, 100).getFloatValue(), row.start) << row.name;
            EXPECT_FLOAT_EQ (p->getText (1.0f, 100).getFloatValue(), row.end) << row.name;
            EXPECT_FLOAT_EQ (p->getCurrentValueAsText().getFloatValue(), row.defaultValue) << row.name;
        }
    }
    // JUCE's LV2 host lists the ports by symbol, not in the plug-in's order.
    if (GetParam().format == Format::lv2)
    {
        shown.sortNatural();
        wanted.sortNatural();
    }
    EXPECT_EQ (shown.joinIntoString ("|"), wanted.joinIntoString ("|"));
}

TEST_P (HostLoad, PlaysAudioThrough)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    int phase = 0;
    double energy = 0.0;
    for (int block = 0; block < 200; ++block)
    {
        fillSine (buffer, 44100.0, phase);
        instance->processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const float v = buffer.getSample (ch, i);
                ASSERT_TRUE (std::isfinite (v));
                energy += (double) v * v;
            }
    }
    EXPECT_GT (energy, minimumEnergyAtDefaults (GetParam().bundle.title));

    // Not a plain pass-through: at its defaults every plug-in changes the sound.
    fillSine (buffer, 44100.0, phase);
    const juce::AudioBuffer<float> dry (buffer);
    instance->processBlock (buffer, midi);
    float difference = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            difference = std::max (difference, std::abs (buffer.getSample (ch, i) - dry.getSample (ch, i)));
    EXPECT_GT (difference, 1.0e-3f);
    instance->releaseResources();
}

TEST_P (HostLoad, StateComesBackIntoAFreshInstance)
{
    auto first = load();
    ASSERT_NE (first, nullptr);
    for (auto* p : first->getParameters())
        p->setValueNotifyingHost (0.3f);
    // Hosted LV2 plug-ins take parameter changes with the next block.
    render (*first, 1);
    const auto saved = stateOf (*first);
    ASSERT_GT (saved.getSize(), 8u);

    auto second = load();
    ASSERT_NE (second, nullptr);
    // JUCE's LV2 host sends its own parameter values on the first block; a DAW restores them
    // with the session, so let that first block pass before restoring.
    render (*second, 1);
    second->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (stateOf (*second), saved);

    // The restored instance plays as the saved one does, and unlike a fresh one.
    auto fresh = load();
    ASSERT_NE (fresh, nullptr);
    render (*fresh, 1);
    const auto a = render (*first), b = render (*second), c = render (*fresh);
    EXPECT_LT (maxDifference (a, b), 1e-6f);

    EXPECT_GT (maxDifference (a, c), 1e-3f);

    if (GetParam().format == Format::vst3) // JUCE's LV2 host does not read values back from the plug-in
    {
        EXPECT_EQ (parameterTexts (*second).joinIntoString ("|"), parameterTexts (*first).joinIntoString ("|"));
    }
}

INSTANTIATE_TEST_SUITE_P (Bundles, HostLoad, testing::ValuesIn (allCases()), caseName);
