#pragma once

// What the host tests and the processor tests share: the message pump, the test signal, the check
// every output must pass, and an audio thread that keeps processing while the test thread does
// what a host's message thread does. A plug-in loaded through a format is an AudioProcessor too.

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <thread>

namespace juce
{
// JUCE's own message pump on Linux (juce_linux_Messaging.cpp); the tests run no dispatch loop.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace audio_test
{
// Runs every message posted so far (async updates, menu rebuilds), without waiting for more.
inline void dispatchPendingMessages()
{
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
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

// Everything a host sends, repeating every half second: a sine, a noise burst near full scale,
// an impulse, then silence so that feedback paths decay towards the subnormal range.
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

// The same signal, keeping its own position from block to block.
class TestSignal
{
public:
    explicit TestSignal (double sampleRate, juce::int64 seed = 1) : rate (sampleRate), random (seed) {}

    void fill (juce::AudioBuffer<float>& buffer, int numSamples) { fillSignal (buffer, numSamples, rate, position, random); }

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

// Runs processBlock on its own thread, as a host's audio thread does, until stopped; remembers
// the first unsound output it saw.
class AudioThread
{
public:
    AudioThread (juce::AudioProcessor& p, int channels, int block, double sampleRate)
        : processor (p), numChannels (channels), blockSize (block), rate (sampleRate)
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
            processor.processBlock (buffer, midi);
            if (firstProblem.empty())
                firstProblem = firstUnsoundSample (buffer, blockSize);
            ++blocks;
        }
    }

    juce::AudioProcessor& processor;
    const int numChannels, blockSize;
    const double rate;
    std::atomic<bool> running { true };
    std::atomic<juce::int64> blocks { 0 };
    std::string firstProblem; // written by the worker only, read after stop()
    std::thread worker;
};
} // namespace audio_test
