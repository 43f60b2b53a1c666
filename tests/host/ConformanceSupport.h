#pragma once

// What the host-conformance tests share: one case per built plug-in and format, parameter values
// and states, and a fixture that loads the plug-in; the signal, the output check and the audio
// thread come from the test support that the processor tests use too.

#include "support/AudioTestSupport.h"
#include "tools/harness/HostHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace conformance
{
using vornel::host::BuiltBundle;
using vornel::host::Format;
using audio_test::AudioThread;
using audio_test::firstUnsoundSample;
using audio_test::pumpMessages;
using audio_test::TestSignal;

struct Case
{
    BuiltBundle bundle;
    Format format;
};

inline void PrintTo (const Case& c, std::ostream* os)
{
    *os << c.bundle.title << " " << vornel::host::formatName (c.format);
}

inline std::vector<Case> allCases()
{
    std::vector<Case> cases;
    for (const auto& b : vornel::host::builtBundles())
        for (auto f : { Format::vst3, Format::lv2 })
            cases.push_back ({ b, f });
    return cases;
}

inline std::vector<Case> casesIn (Format format)
{
    std::vector<Case> cases;
    for (const auto& b : vornel::host::builtBundles())
        cases.push_back ({ b, format });
    return cases;
}

inline std::string caseName (const testing::TestParamInfo<Case>& info)
{
    return info.param.bundle.target.toStdString() + "_" + vornel::host::formatName (info.param.format);
}

// Normalised values for every plug-in parameter from one seed (seed 0: the defaults).
inline std::vector<float> parameterValues (juce::AudioPluginInstance& instance, juce::int64 seed)
{
    std::vector<float> values;
    juce::Random random (seed);
    for (auto* p : vornel::host::pluginParameters (instance))
        values.push_back (seed == 0 ? p->getDefaultValue() : random.nextFloat());
    return values;
}

inline void applyParameterValues (juce::AudioPluginInstance& instance, const std::vector<float>& values)
{
    auto params = vornel::host::pluginParameters (instance);
    for (int i = 0; i < params.size() && i < (int) values.size(); ++i)
        params[i]->setValueNotifyingHost (values[(size_t) i]);
}

inline juce::MemoryBlock stateOf (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock block;
    instance.getStateInformation (block);
    return block;
}

// A fixture over one plug-in in one format.
class ConformanceTest : public testing::TestWithParam<Case>
{
protected:
    const BuiltBundle& bundle() const { return GetParam().bundle; }
    Format format() const { return GetParam().format; }
    bool isVst3() const { return format() == Format::vst3; }

    std::unique_ptr<juce::AudioPluginInstance> load (double sampleRate = 44100.0, int blockSize = 512,
                                                     int numChannels = 2)
    {
        juce::String error;
        auto instance = harness.load (bundle(), format(), sampleRate, blockSize, numChannels, error);
        EXPECT_NE (instance, nullptr) << bundle().title << " " << vornel::host::formatName (format()) << ": " << error;
        return instance;
    }

    vornel::host::Harness harness;
};
} // namespace conformance
