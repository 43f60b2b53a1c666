#pragma once

// The plug-in this test program is built for, constructed directly from its createPluginFilter(),
// without any format wrapper. One program is built per plug-in from the same sources.

#include "shared/frame/PluginFrame.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace juce
{
// JUCE's own message pump on Linux; the tests run no dispatch loop.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace rt
{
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

inline void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    do
    {
        while (juce::dispatchNextMessageOnSystemQueue (true)) {}
        juce::Thread::sleep (1);
    } while (juce::Time::getMillisecondCounterHiRes() < end);
}

// A sine with a noise burst and an impulse, then silence, repeating every half second.
inline void fillSignal (juce::AudioBuffer<float>& buffer, int numSamples, double sampleRate, juce::int64& position,
                        juce::Random& random)
{
    const auto period = std::max<juce::int64> (2, (juce::int64) (sampleRate * 0.5));
    for (int i = 0; i < numSamples; ++i, ++position)
    {
        const auto phase = position % period;
        float v = 0.0f;
        if (phase < period / 2)
            v = (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * (double) position / sampleRate));
        else if (phase < period / 2 + period / 16)
            v = random.nextFloat() * 1.8f - 0.9f;
        else if (phase == period / 2 + period / 8)
            v = 1.0f;
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.setSample (ch, i, ch == 0 ? v : -0.7f * v);
    }
}

inline std::string firstUnsoundSample (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < numSamples; ++i)
        {
            const auto v = buffer.getSample (ch, i);
            const auto kind = std::fpclassify (v);
            if (kind == FP_NAN || kind == FP_INFINITE || kind == FP_SUBNORMAL)
                return "channel " + std::to_string (ch) + " sample " + std::to_string (i) + " is "
                       + (kind == FP_SUBNORMAL ? "subnormal" : "not finite");
        }
    return {};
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
