// The processor without a wrapper, as hosts drive it: blocks larger than prepareToPlay announced,
// and calls from several threads at once (these also run under ThreadSanitizer, scripts/sanitize.sh).

#include "ProcessorFixture.h"

#include <atomic>
#include <functional>
#include <thread>

namespace
{
using audio_test::AudioThread;

// Runs the jobs on threads of their own while this (the message) thread keeps dispatching.
void runWhileDispatching (std::vector<std::function<void()>> jobs)
{
    std::atomic<size_t> finished { 0 };
    std::vector<std::thread> threads;
    for (auto& job : jobs)
        threads.emplace_back ([&finished, job]
        {
            job();
            ++finished;
        });
    while (finished.load() < threads.size())
        rt::pumpMessages (5);
    for (auto& t : threads)
        t.join();
}

juce::MemoryBlock stateOf (juce::AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}
} // namespace

// Blocks larger than announced (which VST3 forbids and other formats allow) are processed whole.
TEST (ProcessorDirect, BlocksLargerThanAnnouncedGiveSoundOutput)
{
    for (double rate : { 22050.0, 48000.0, 192000.0 })
        for (int announced : { 1, 32, 512 })
            for (int channels : { 1, 2 })
            {
                SCOPED_TRACE (std::to_string ((int) rate) + " Hz, announced " + std::to_string (announced) + ", "
                              + std::to_string (channels) + " channel(s)");
                auto processor = rt::makeProcessor();
                ASSERT_TRUE (rt::prepare (*processor, rate, announced, channels));
                for (const auto& set : rt::parameterSets (*processor))
                {
                    rt::apply (*processor, set.values);
                    juce::Random random (9);
                    juce::int64 position = 0;
                    juce::MidiBuffer midi;
                    for (int block : { announced + 1, 4096, 16384 })
                    {
                        juce::AudioBuffer<float> buffer (channels, block);
                        rt::fillSignal (buffer, block, rate, position, random);
                        processor->processBlock (buffer, midi);
                        ASSERT_EQ (rt::firstUnsoundSample (buffer, block), "") << set.name << ", block " << block;
                    }
                }
            }
}

// JUCE's parameter tree takes a parameter's value from any child element whose "id" matches,
// whatever the element's name: a value that is not a number there must not reach a parameter.
TEST (ProcessorDirect, StateWithValuesInOtherElementsKeepsParametersFinite)
{
    auto processor = rt::makeProcessor();
    ASSERT_TRUE (rt::prepare (*processor, 44100.0, 256));
    const auto saved = stateOf (*processor);
    auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);

    juce::XmlElement damaged (xml->getTagName());
    for (auto* param : xml->getChildIterator())
    {
        auto* other = damaged.createNewChildElement ("Other");
        other->setAttribute ("id", param->getStringAttribute ("id"));
        other->setAttribute ("value", "nan");
    }
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (damaged, blob);
    processor->setStateInformation (blob.getData(), (int) blob.getSize());

    for (auto* p : processor->getParameters())
        EXPECT_TRUE (std::isfinite (p->getValue())) << p->getName (100);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    juce::Random random (4);
    juce::int64 position = 0;
    rt::fillSignal (buffer, 256, 44100.0, position, random);
    processor->processBlock (buffer, midi);
    EXPECT_EQ (rt::firstUnsoundSample (buffer, 256), "");
}

// An automation thread moves every parameter while the audio thread processes and the message
// thread dispatches (JUCE's parameter tree copies values into its state there).
TEST (ProcessorThreads, ParameterChangesFromAnotherThreadDuringProcessing)
{
    auto processor = rt::makeProcessor();
    ASSERT_TRUE (rt::prepare (*processor, 48000.0, 64));
    const auto& params = processor->getParameters();
    ASSERT_FALSE (params.isEmpty());

    std::atomic<bool> automating { true };
    std::atomic<int> changes { 0 };
    AudioThread audio (*processor, 2, 64, 48000.0);
    std::thread automation ([&]
    {
        juce::Random random (3);
        while (automating)
        {
            const int pick = random.nextInt (8);
            params[random.nextInt (params.size())]->setValueNotifyingHost (pick == 0 ? 0.0f : pick == 1 ? 1.0f
                                                                                                        : random.nextFloat());
            if (++changes % 8 == 0)
                std::this_thread::sleep_for (std::chrono::microseconds (100));
        }
    });
    for (int i = 0; i < 20; ++i)
    {
        rt::pumpMessages (10);
        audio.waitForBlocks (8);
    }
    automating = false;
    automation.join();
    audio.stop();

    EXPECT_EQ (audio.problem(), "");
    EXPECT_GT (changes.load(), 100);
    EXPECT_GT (audio.blocksProcessed(), 100);
}

// State calls may come on any host thread: one thread restores states and another saves while the
// audio thread processes. The last restore wins.
TEST (ProcessorThreads, StateRestoreAndSaveOnOtherThreadsDuringProcessing)
{
    auto processor = rt::makeProcessor();
    ASSERT_TRUE (rt::prepare (*processor, 44100.0, 64));

    std::vector<juce::MemoryBlock> states;
    for (const auto& set : rt::parameterSets (*processor))
    {
        rt::apply (*processor, set.values);
        states.push_back (stateOf (*processor));
    }

    AudioThread audio (*processor, 2, 64, 44100.0);
    std::atomic<bool> restoring { true };
    runWhileDispatching ({ [&]
                           {
                               while (restoring)
                                   EXPECT_GT (stateOf (*processor).getSize(), 8u);
                           },
                           [&]
                           {
                               for (int i = 0; i < 200; ++i)
                               {
                                   const auto& state = states[(size_t) i % states.size()];
                                   processor->setStateInformation (state.getData(), (int) state.getSize());
                               }
                               restoring = false;
                           } });
    const auto& last = states[199 % states.size()];
    processor->setStateInformation (last.getData(), (int) last.getSize());
    audio.waitForBlocks (4);
    audio.stop();
    rt::pumpMessages (20);

    EXPECT_EQ (audio.problem(), "");
    auto fresh = rt::makeProcessor();
    fresh->setStateInformation (last.getData(), (int) last.getSize());
    EXPECT_EQ (stateOf (*processor), stateOf (*fresh));
}

// The editor opens and closes on the message thread while the audio thread processes; its timer
// reads and clears the meters that the audio thread raises.
TEST (ProcessorThreads, EditorOpensAndClosesWhileAudioRuns)
{
    auto processor = rt::makeProcessor();
    ASSERT_TRUE (rt::prepare (*processor, 44100.0, 128));
    AudioThread audio (*processor, 2, 128, 44100.0);
    for (int round = 0; round < 4; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        rt::pumpMessages (120);
        audio.waitForBlocks (2);
        editor.reset();
        rt::pumpMessages (10);
    }
    audio.stop();
    EXPECT_EQ (audio.problem(), "");
}

// A host restores a session on its own thread while the user opens and closes the editor: the
// restore tells the editor's preset manager about the new preset while that manager (and the
// preset box listening to it) may be built or destroyed.
TEST (ProcessorThreads, StateRestoredOnAnotherThreadWhileTheEditorOpensAndCloses)
{
    auto processor = rt::makeProcessor();
    ASSERT_TRUE (rt::prepare (*processor, 44100.0, 64));
    const auto state = stateOf (*processor);
    AudioThread audio (*processor, 2, 64, 44100.0);

    std::atomic<bool> restoring { true };
    std::thread host ([&]
    {
        while (restoring)
            processor->setStateInformation (state.getData(), (int) state.getSize());
    });
    for (int round = 0; round < 12; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        rt::pumpMessages (5);
        editor.reset();
        rt::pumpMessages (2);
    }
    restoring = false;
    host.join();
    rt::pumpMessages (10);
    audio.stop();
    EXPECT_EQ (audio.problem(), "");
}

// Hosts construct instances on their own threads (not the message thread), also while another
// instance plays, and hosts that scan in the background construct several at once.
TEST (ProcessorThreads, InstancesConstructedOnOtherThreadsWhileAnotherPlays)
{
    auto playing = rt::makeProcessor();
    ASSERT_TRUE (rt::prepare (*playing, 44100.0, 64));
    AudioThread audio (*playing, 2, 64, 44100.0);

    std::atomic<int> failures { 0 };
    auto makeAndPlay = [&failures] (int rounds)
    {
        for (int i = 0; i < rounds; ++i)
        {
            auto processor = rt::makeProcessor();
            if (! rt::prepare (*processor, 48000.0, 256))
            {
                ++failures;
                continue;
            }
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            juce::Random random (i);
            juce::int64 position = 0;
            for (int b = 0; b < 8; ++b)
            {
                rt::fillSignal (buffer, 256, 48000.0, position, random);
                processor->processBlock (buffer, midi);
                if (! rt::firstUnsoundSample (buffer, 256).empty())
                    ++failures;
            }
        }
    };
    runWhileDispatching ({ [&] { makeAndPlay (6); } });
    runWhileDispatching ({ [&] { makeAndPlay (4); }, [&] { makeAndPlay (4); } });
    audio.stop();
    rt::pumpMessages (20);

    EXPECT_EQ (failures.load(), 0);
    EXPECT_EQ (audio.problem(), "");
}
