#pragma once

// What the host-conformance tests share: one case per built plug-in and format, test signals, the
// checks every output must pass, and an audio thread that keeps processing while the test thread
// does what a host's message thread does.

#include "tools/harness/HostHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace juce
{
// JUCE's own message pump on Linux (juce_linux_Messaging.cpp); the tests run no dispatch loop.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace conformance
{
using vornel::host::BuiltBundle;
using vornel::host::Format;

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

// Handles the messages that are waiting, then keeps handling new ones for the given time.
inline void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    do
    {
        while (juce::dispatchNextMessageOnSystemQueue (true)) {}
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    } while (juce::Time::getMillisecondCounterHiRes() < end);
}

// A test signal with everything a host sends: a sine, noise bursts near full scale, an impulse,
// then silence so that feedback paths decay towards the subnormal range.
class TestSignal
{
public:
    explicit TestSignal (double sampleRate, juce::int64 seed = 1) : rate (sampleRate), random (seed) {}

    void fill (juce::AudioBuffer<float>& buffer, int numSamples)
    {
        const auto period = (juce::int64) (rate * 0.5);
        for (int i = 0; i < numSamples; ++i, ++position)
        {
            const auto phase = position % period;
            float left = 0.0f;
            if (phase < period / 2)
                left = (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * (double) position / rate));
            else if (phase < period / 2 + period / 16)
                left = random.nextFloat() * 1.8f - 0.9f;
            else if (phase == period / 2 + period / 8)
                left = 1.0f;
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                buffer.setSample (ch, i, ch == 0 ? left : -0.7f * left);
        }
    }

private:
    double rate;
    juce::Random random;
    juce::int64 position = 0;
};

// The first sample that is not finite or is subnormal, as text; empty when all are sound.
inline std::string firstUnsoundSample (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const auto* data = buffer.getReadPointer (ch);
        for (int i = 0; i < numSamples; ++i)
        {
            const auto kind = std::fpclassify (data[i]);
            if (kind == FP_NAN || kind == FP_INFINITE || kind == FP_SUBNORMAL)
                return "channel " + std::to_string (ch) + " sample " + std::to_string (i) + " is "
                       + (kind == FP_SUBNORMAL ? "subnormal" : "not finite") + " (" + std::to_string (data[i]) + ")";
        }
    }
    return {};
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

// Runs processBlock on its own thread, as a host's audio thread does, until stopped; remembers
// the first unsound output it saw.
class AudioThread
{
public:
    AudioThread (juce::AudioPluginInstance& p, int channels, int block, double sampleRate)
        : instance (p), numChannels (channels), blockSize (block), rate (sampleRate)
    {
        worker = std::thread ([this] { run(); });
    }

    ~AudioThread() { stop(); }

    void stop()
    {
        running = false;
        if (worker.joinable())
            worker.join();
    }

    // Waits until at least this many further blocks have been processed.
    void waitForBlocks (int count)
    {
        const auto target = blocks.load() + count;
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 10000.0;
        while (blocks.load() < target && running && juce::Time::getMillisecondCounterHiRes() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    juce::int64 blocksProcessed() const { return blocks.load(); }
    std::string problem() const { return firstProblem; }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (numChannels, blockSize);
        juce::MidiBuffer midi;
        TestSignal signal (rate);
        while (running)
        {
            signal.fill (buffer, blockSize);
            instance.processBlock (buffer, midi);
            if (firstProblem.empty())
                firstProblem = firstUnsoundSample (buffer, blockSize);
            ++blocks;
        }
    }

    juce::AudioPluginInstance& instance;
    const int numChannels, blockSize;
    const double rate;
    std::atomic<bool> running { true };
    std::atomic<juce::int64> blocks { 0 };
    std::string firstProblem; // written by the worker only, read after stop()
    std::thread worker;
};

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
