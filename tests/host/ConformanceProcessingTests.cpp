// Audio as hosts deliver it: every common sample rate and an odd one, tiny and large blocks, mono
// and stereo, blocks larger than announced, suspend and resume, and automation within blocks.

#include "ConformanceSupport.h"

#include <limits>

using namespace conformance;

namespace
{
constexpr double sampleRates[] = { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 12345.0 };
constexpr int blockSizes[] = { 1, 2, 17, 64, 512, 4096 };

// Runs numSamples of the test signal through the instance in blocks of blockSize; returns the
// first unsound output sample as text, or "".
std::string play (juce::AudioPluginInstance& instance, TestSignal& signal, int numChannels, int blockSize,
                  int numSamples, juce::AudioBuffer<float>* record = nullptr)
{
    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;
    for (int done = 0; done < numSamples; done += blockSize)
    {
        const int n = std::min (blockSize, numSamples - done);
        buffer.setSize (numChannels, n, false, false, true);
        signal.fill (buffer, n);
        instance.processBlock (buffer, midi);
        if (auto problem = firstUnsoundSample (buffer, n); ! problem.empty())
            return "at sample " + std::to_string (done) + ": " + problem;
        if (record != nullptr)
            for (int ch = 0; ch < numChannels; ++ch)
                record->copyFrom (ch, done, buffer, ch, 0, n);
    }
    return {};
}
} // namespace

using ConformanceProcessing = ConformanceTest;

// Each rate gets a fresh instance per channel layout, re-prepared for every block size the way a
// host does when its buffer size changes; parameters take a new random set per rate.
TEST_P (ConformanceProcessing, EveryRateBlockSizeAndLayoutGivesSoundOutput)
{
    int rateIndex = 0;
    for (double rate : sampleRates)
    {
        ++rateIndex;
        for (int channels : { 1, 2 })
        {
            SCOPED_TRACE (std::to_string (rate) + " Hz, " + std::to_string (channels) + " channel(s)");
            juce::String error;
            auto instance = harness.load (bundle(), format(), rate, blockSizes[0], channels, error);
            if (instance == nullptr && channels == 1 && ! isVst3())
            {
                // The LV2 bundle declares its stereo ports only; LV2 hosts cannot ask for mono.
                continue;
            }
            ASSERT_NE (instance, nullptr) << error;
            applyParameterValues (*instance, parameterValues (*instance, rateIndex));

            TestSignal signal (rate, rateIndex);
            for (int block : blockSizes)
            {
                SCOPED_TRACE ("block " + std::to_string (block));
                instance->releaseResources();
                instance->setRateAndBufferSizeDetails (rate, block);
                instance->prepareToPlay (rate, block);
                // Long enough for the noise burst and the decay after it at the lowest rate.
                const int numSamples = std::max (block * 4, (int) (rate * 0.15));
                const auto problem = play (*instance, signal, channels, block, numSamples);
                ASSERT_EQ (problem, "");
            }
        }
    }
}

// Hosts send blocks larger than prepareToPlay announced; the VST3 rules forbid it, LV2 allows it.
TEST_P (ConformanceProcessing, BlocksLargerThanAnnouncedGiveSoundOutput)
{
    if (isVst3())
        GTEST_SKIP() << "JUCE 7.0.5's VST3 wrapper overruns its buffers on such blocks (a known limit of the VST3 "
                        "build; the VST3 rules forbid hosts to send them)";

    for (int announced : { 1, 64, 512 })
    {
        SCOPED_TRACE ("announced " + std::to_string (announced));
        auto instance = load (48000.0, announced);
        ASSERT_NE (instance, nullptr);
        applyParameterValues (*instance, parameterValues (*instance, announced));
        TestSignal signal (48000.0);
        for (int block : { announced * 2 + 1, 4096, 8192 })
            ASSERT_EQ (play (*instance, signal, 2, block, block * 3), "") << "block " << block;
    }
}

// Suspend and resume, with a sample-rate change in between, leave an instance playing exactly as
// one that was suspended and resumed once: nothing builds up or is lost across the cycles.
TEST_P (ConformanceProcessing, SuspendAndResumeCyclesChangeNothing)
{
    constexpr double rate = 44100.0;
    constexpr int block = 256, numSamples = 44100;

    auto cycled = load (rate, block);
    auto reference = load (rate, block);
    ASSERT_NE (cycled, nullptr);
    ASSERT_NE (reference, nullptr);

    // The same history for both: a second of audio.
    TestSignal signalA (rate), signalB (rate);
    ASSERT_EQ (play (*cycled, signalA, 2, block, numSamples), "");
    ASSERT_EQ (play (*reference, signalB, 2, block, numSamples), "");

    for (int i = 0; i < 4; ++i)
    {
        cycled->releaseResources();
        cycled->setRateAndBufferSizeDetails (i % 2 == 0 ? 96000.0 : rate, 64 << i);
        cycled->prepareToPlay (i % 2 == 0 ? 96000.0 : rate, 64 << i);
    }
    cycled->releaseResources();
    cycled->setRateAndBufferSizeDetails (rate, block);
    cycled->prepareToPlay (rate, block);

    reference->releaseResources();
    reference->prepareToPlay (rate, block);

    juce::AudioBuffer<float> outCycled (2, numSamples), outReference (2, numSamples);
    ASSERT_EQ (play (*cycled, signalA, 2, block, numSamples, &outCycled), "");
    ASSERT_EQ (play (*reference, signalB, 2, block, numSamples, &outReference), "");

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < numSamples; ++i)
            ASSERT_EQ (outCycled.getSample (ch, i), outReference.getSample (ch, i)) << "channel " << ch << " sample " << i;
}

// Automation as hosts send it: new random values for random parameters every 32 samples.
TEST_P (ConformanceProcessing, AutomationInSubBlocksGivesSoundOutput)
{
    for (double rate : { 44100.0, 192000.0, 12345.0 })
    {
        SCOPED_TRACE (std::to_string (rate) + " Hz");
        auto instance = load (rate, 32);
        ASSERT_NE (instance, nullptr);
        const auto params = vornel::host::pluginParameters (*instance);
        juce::Random random ((juce::int64) rate);
        TestSignal signal (rate);
        juce::AudioBuffer<float> buffer (2, 32);
        juce::MidiBuffer midi;

        const int numBlocks = (int) (rate * 1.5) / 32;
        for (int b = 0; b < numBlocks; ++b)
        {
            for (int k = random.nextInt (4); k >= 0; --k)
            {
                auto* p = params[random.nextInt (params.size())];
                // Mostly anywhere, sometimes the very ends of the range.
                const int pick = random.nextInt (8);
                p->setValueNotifyingHost (pick == 0 ? 0.0f : pick == 1 ? 1.0f : random.nextFloat());
            }
            signal.fill (buffer, 32);
            instance->processBlock (buffer, midi);
            ASSERT_EQ (firstUnsoundSample (buffer, 32), "") << "block " << b;
        }
    }
}

// A host that gives a parameter a value that is not a number (JUCE's default text reader gives
// one for a typed "nan") must not make the output NaN, then or after the parameter is set back.
TEST_P (ConformanceProcessing, NonFiniteParameterValuesAreSurvived)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    TestSignal signal (44100.0);
    for (auto* p : vornel::host::pluginParameters (*instance))
    {
        SCOPED_TRACE (p->getName (100).toStdString());
        // JUCE's LV2 host reads typed text itself; through VST3 the plug-in's own reader answers.
        if (GetParam().format == Format::vst3)
        {
            const auto typed = p->getValueForText ("nan");
            EXPECT_TRUE (typed >= 0.0f && typed <= 1.0f) << "typed \"nan\" gives " << typed;
        }
        for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity() })
        {
            p->setValueNotifyingHost (bad);
            EXPECT_EQ (play (*instance, signal, 2, 512, 4096), "") << "while the parameter holds " << bad;
            p->setValueNotifyingHost (p->getDefaultValue());
            EXPECT_EQ (play (*instance, signal, 2, 512, 8192), "") << "after " << bad << " and back to the default";
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Bundles, ConformanceProcessing, testing::ValuesIn (allCases()), caseName);
