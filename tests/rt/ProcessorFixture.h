#pragma once

// The plug-in this test program is built for, constructed directly from its createPluginFilter(),
// without any format wrapper. One program is built per plug-in from the same sources.

#include "shared/frame/PluginFrame.h"
#include "support/AudioTestSupport.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace rt
{
using audio_test::fillSignal;
using audio_test::firstUnsoundSample;
using audio_test::pumpMessages;

inline std::unique_ptr<juce::AudioProcessor> makeProcessor()
{
    return std::unique_ptr<juce::AudioProcessor> (createPluginFilter());
}

// Sets the layout (1 or 2 channels on both buses), then prepares as a host does.
inline bool prepare (juce::AudioProcessor& processor, double sampleRate, int blockSize, int numChannels = 2)
{
    const auto set = juce::AudioChannelSet::canonicalChannelSet (numChannels);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    if (! processor.setBusesLayout (layout))
        return false;
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    return true;
}

// Normalised parameter values: the defaults, both ends of every range, the ends alternating, and
// random values.
struct ParameterSet
{
    std::string name;
    std::vector<float> values;
};

inline std::vector<ParameterSet> parameterSets (juce::AudioProcessor& processor)
{
    const auto& params = processor.getParameters();
    std::vector<ParameterSet> sets { { "defaults", {} }, { "all at minimum", {} }, { "all at maximum", {} },
                                     { "min and max alternating", {} }, { "max and min alternating", {} },
                                     { "random 1", {} }, { "random 2", {} } };
    juce::Random random (17);
    for (int i = 0; i < params.size(); ++i)
    {
        sets[0].values.push_back (params[i]->getDefaultValue());
        sets[1].values.push_back (0.0f);
        sets[2].values.push_back (1.0f);
        sets[3].values.push_back (i % 2 == 0 ? 0.0f : 1.0f);
        sets[4].values.push_back (i % 2 == 0 ? 1.0f : 0.0f);
        sets[5].values.push_back (random.nextFloat());
        sets[6].values.push_back (random.nextFloat());
    }
    return sets;
}

inline void apply (juce::AudioProcessor& processor, const std::vector<float>& values)
{
    const auto& params = processor.getParameters();
    for (int i = 0; i < params.size() && i < (int) values.size(); ++i)
        params[i]->setValueNotifyingHost (values[(size_t) i]);
}

inline juce::String title()
{
    static const juce::String name = makeProcessor()->getName();
    return name;
}
} // namespace rt
