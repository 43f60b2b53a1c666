// Hosts call from several threads at once: the audio thread keeps processing while the message
// thread opens and closes the editor and an automation thread moves parameters.

#include "ConformanceDisplay.h"
#include "ConformanceSupport.h"

using namespace conformance;

using ConformanceThreads = ConformanceTest;

TEST_P (ConformanceThreads, EditorOpensAndClosesWhileAudioRuns)
{
    if (! displayAvailable())
        GTEST_SKIP() << "needs an X display: run under xvfb-run";

    auto instance = load (44100.0, 128);
    ASSERT_NE (instance, nullptr);
    AudioThread audio (*instance, 2, 128, 44100.0);

    for (int round = 0; round < 4; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr) << "round " << round;
        EXPECT_GT (editor->getWidth(), 0);
        EXPECT_GT (editor->getHeight(), 0);
        editor->setVisible (true);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        // Long enough for several rounds of the editor's timers against the running audio.
        pumpMessages (150);
        audio.waitForBlocks (8);
        // Closed as a host closes the view: the editor goes while its window is still up.
        editor.reset();
        pumpMessages (20);
    }

    // An editor that is never shown is also closed cleanly.
    delete instance->createEditorIfNeeded();
    pumpMessages (20);

    audio.stop();
    EXPECT_EQ (audio.problem(), "");
    EXPECT_GT (audio.blocksProcessed(), 20);
}

TEST_P (ConformanceThreads, ParameterChangesFromAnotherThreadDuringProcessing)
{
    auto instance = load (48000.0, 64);
    ASSERT_NE (instance, nullptr);
    const auto params = vornel::host::pluginParameters (*instance);

    std::atomic<bool> automating { true };
    std::atomic<int> changes { 0 };
    AudioThread audio (*instance, 2, 64, 48000.0);
    std::thread automation ([&]
    {
        juce::Random random (3);
        while (automating)
        {
            params[random.nextInt (params.size())]->setValue (random.nextFloat());
            if (++changes % 16 == 0)
                std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    // The message thread keeps dispatching, as a host's does (parameter notifications land there).
    for (int i = 0; i < 20; ++i)
    {
        pumpMessages (10);
        audio.waitForBlocks (8);
    }
    automating = false;
    automation.join();
    audio.stop();

    EXPECT_EQ (audio.problem(), "");
    EXPECT_GT (changes.load(), 100);
    EXPECT_GT (audio.blocksProcessed(), 100);
}

INSTANTIATE_TEST_SUITE_P (Bundles, ConformanceThreads, testing::ValuesIn (allCases()), caseName);
