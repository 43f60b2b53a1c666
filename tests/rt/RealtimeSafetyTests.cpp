// processBlock runs on the host's audio thread: it must not allocate or free memory and must not
// take a lock, at any rate, block size, layout or parameter setting.

#include "ProcessorFixture.h"
#include "RealtimeProbe.h"

#include <mutex>

namespace
{
// One host setup: the values passed to prepare and used to size the buffer.
struct Config
{
    double rate;
    int block;
    int channels;
};

// Builds the trace text shown with a failure. The rate loses its fraction in the cast, and the
// strings allocate, so this must stay outside a counted stretch.
std::string describe (const Config& c, const std::string& set)
{
    return std::to_string ((int) c.rate) + " Hz, block " + std::to_string (c.block) + ", "
           + std::to_string (c.channels) + " channel(s), " + set;
}
} // namespace

class RealtimeSafety : public testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping in SetUp keeps the test body from running, so zero counts from a build without
        // a probe cannot pass as a result.
        if (rt::probe() == rt::Probe::none)
            GTEST_SKIP() << "no allocation and lock probe in this sanitizer build";
    }
};

namespace
{
// A processor that does in processBlock what a real-time thread must not.
class MisbehavingProcessor : public juce::AudioProcessor
{
public:
    const juce::String getName() const override { return "misbehaving"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        // The section is uncontended, yet taking it still goes through the pthread mutex call that
        // the probe counts.
        const juce::ScopedLock lock (section);
        // The first call allocates twice, once for the array and once for the vector's own
        // storage.
        held.push_back (std::make_unique<float[]> ((size_t) buffer.getNumSamples()));
        // Frees the array but keeps the vector's capacity, so each call gives at least one
        // allocation and one free.
        held.clear();
    }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    juce::CriticalSection section;
    std::vector<std::unique_ptr<float[]>> held;
};
} // namespace

// The probe itself catches a processBlock that allocates and locks.
TEST_F (RealtimeSafety, ProbeCatchesAMisbehavingProcessBlock)
{
    MisbehavingProcessor processor;
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    if (rt::probe() == rt::Probe::realtimeSanitizer)
    {
        // The threadsafe style runs the test binary again for the child process instead of
        // continuing from a bare fork, which matters when other threads exist.
        GTEST_FLAG_SET (death_test_style, "threadsafe");
        // The program ends in the child only. The parent checks its error output for the name and
        // returns, because the counts are always 0 in this variant.
        EXPECT_DEATH (rt::processWatched (processor, buffer, midi), "RealtimeSanitizer");
        return;
    }
    const auto counts = rt::processWatched (processor, buffer, midi);
    // Lower bounds, because the number of allocations depends on how the vector grows.
    EXPECT_GE (counts.allocations, 1);
    EXPECT_GE (counts.frees, 1);
    EXPECT_GE (counts.locks, 1);
}

// The counter also sees the standard library's and JUCE's allocations and locks.
TEST_F (RealtimeSafety, ProbeSeesAllocationsAndLocks)
{
    if (rt::probe() != rt::Probe::counter)
        GTEST_SKIP() << "RealtimeSanitizer watches instead of the counter";
    std::mutex mutex;
    // The compiler may drop a new and delete pair whose result is unused; storing the pointer in a
    // volatile static keeps both calls.
    static int* volatile escaped = nullptr;
    rt::begin();
    escaped = new int (3);
    delete escaped;
    {
        const std::lock_guard<std::mutex> lock (mutex);
    }
    juce::CriticalSection section;
    {
        const juce::ScopedLock lock (section);
    }
    std::vector<float> grown;
    // 1000 floats need heap storage. clear alone would keep it, so shrink_to_fit is what asks for
    // the free.
    grown.resize (1000);
    grown.clear();
    grown.shrink_to_fit();
    // Counting stops before the checks, so nothing GoogleTest does is included. The expected
    // minimum of two allocations is the int and the vector's storage; the two locks are the
    // std::mutex and the CriticalSection.
    const auto counts = rt::end();
    EXPECT_GE (counts.allocations, 2);
    EXPECT_GE (counts.frees, 2);
    EXPECT_GE (counts.locks, 2);
}

TEST_F (RealtimeSafety, ProcessBlockNeitherAllocatesNorLocks)
{
    // Covers single-sample blocks, odd sizes that match no power of two, large blocks, mono and
    // stereo, and an unusual rate.
    const Config configs[] = { { 44100.0, 512, 2 }, { 44100.0, 1, 2 }, { 48000.0, 17, 1 }, { 96000.0, 64, 2 },
                               { 192000.0, 4096, 2 }, { 22050.0, 4096, 1 }, { 12345.0, 33, 2 } };

    for (const auto& config : configs)
    {
        // Each setup gets a new processor, while the parameter sets within it run on the same one,
        // so state left by one set carries into the next.
        auto processor = rt::makeProcessor();
        ASSERT_TRUE (rt::prepare (*processor, config.rate, config.block, config.channels));
        juce::AudioBuffer<float> buffer (config.channels, config.block);
        juce::MidiBuffer midi;
        // Generator and position live outside the loop over sets, so the signal continues across
        // parameter changes instead of restarting.
        juce::Random random (1);
        juce::int64 position = 0;

        for (const auto& set : rt::parameterSets (*processor))
        {
            SCOPED_TRACE (describe (config, set.name));
            // Parameter changes arrive between blocks, from whatever thread; the blocks that
            // follow a change (delay lines re-timed, types switched) are the ones counted.
            rt::apply (*processor, set.values);
            // Runs about 4096 samples per set but at least four blocks: size 1 gives 4096 blocks,
            // size 17 gives 240, and size 4096 gives 4.
            const int numBlocks = std::max (4, 4096 / config.block);
            rt::Counts total;
            for (int b = 0; b < numBlocks; ++b)
            {
                // Refilled each time because processBlock overwrites the buffer with its output.
                // This happens outside the watched call, so its cost is not counted.
                rt::fillSignal (buffer, config.block, config.rate, position, random);
                const auto counts = rt::processWatched (*processor, buffer, midi);
                total.allocations += counts.allocations;
                total.frees += counts.frees;
                total.locks += counts.locks;
            }
            EXPECT_EQ (total.allocations, 0);
            EXPECT_EQ (total.frees, 0);
            EXPECT_EQ (total.locks, 0);
        }
    }
}

// The first blocks after prepareToPlay are the ones most likely to set something up lazily.
TEST_F (RealtimeSafety, FirstBlocksAfterPrepareNeitherAllocateNorLock)
{
    // One instance goes through all three rates, so the later rounds cover preparing again after
    // releaseResources, with the rate going up and then down.
    auto processor = rt::makeProcessor();
    juce::MidiBuffer midi;
    for (double rate : { 44100.0, 96000.0, 48000.0 })
    {
        ASSERT_TRUE (rt::prepare (*processor, rate, 256));
        juce::AudioBuffer<float> buffer (2, 256);
        juce::Random random (2);
        juce::int64 position = 0;
        rt::fillSignal (buffer, 256, rate, position, random);
        auto counts = rt::processWatched (*processor, buffer, midi);
        // The second block takes the first one's output as input. Adding both counts catches setup
        // that is put off until the second call.
        const auto second = rt::processWatched (*processor, buffer, midi);
        counts.allocations += second.allocations;
        counts.frees += second.frees;
        counts.locks += second.locks;
        EXPECT_EQ (counts.allocations, 0) << rate << " Hz";
        EXPECT_EQ (counts.frees, 0) << rate << " Hz";
        EXPECT_EQ (counts.locks, 0) << rate << " Hz";
        processor->releaseResources();
    }
}

// Learned MIDI controllers move their parameters from inside processBlock. That reaches JUCE's
// parameter notification, which locks the parameter's listener list, so only allocations count.
TEST_F (RealtimeSafety, MidiLearnPassAllocatesNothing)
{
    if (rt::probe() != rt::Probe::counter)
        GTEST_SKIP() << "RealtimeSanitizer would stop at JUCE's listener lock, which this pass may take";
    auto processor = rt::makeProcessor();
    // The learn slots belong to PluginFrame, not to the AudioProcessor interface, so the test
    // needs the concrete type.
    auto* frame = dynamic_cast<PluginFrame*> (processor.get());
    ASSERT_NE (frame, nullptr);
    ASSERT_TRUE (rt::prepare (*processor, 44100.0, 128));

    const int slots = frame->getNumMidiLearnSlots();
    // Slot 0 waits for a controller, and the others are already bound to distinct numbers: slot 1
    // to 21, slot 2 to 22.
    for (int i = 0; i < slots; ++i)
        frame->midiLearnControllers[(size_t) i].store (i == 0 ? PluginFrame::midiLearnLearning : 20 + i);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 64), 0); // learned by slot 0
    // Sends 32 rounds at samples 0, 4, up to 124, all inside the 128-sample block. Channels cycle
    // through 1 to 16, and the modulo keeps values within 0 to 127: for slot 0, round 1 sends 37
    // and round 4 sends 148 % 128 = 20.
    for (int k = 0; k < 32; ++k)
        for (int i = 0; i < slots; ++i)
            midi.addEvent (juce::MidiMessage::controllerEvent (1 + k % 16, i == 0 ? 7 : 20 + i, (k * 37 + i) % 128), k * 4);
    juce::AudioBuffer<float> buffer (2, 128);
    juce::Random random (3);
    juce::int64 position = 0;

    long allocations = 0;
    for (int b = 0; b < 16; ++b)
    {
        rt::fillSignal (buffer, 128, 44100.0, position, random);
        // Drops the frees and locks of the pass and sums the allocations over all 16 blocks, so
        // the one that learns the controller is included.
        allocations += rt::processWatched (*processor, buffer, midi).allocations;
        ASSERT_EQ (rt::firstUnsoundSample (buffer, 128), "");
    }
    EXPECT_EQ (allocations, 0);
    // Without slots there is no element 0 to read. Otherwise the learning marker must have been
    // replaced by 7, which shows that the MIDI events really reached the learn code and the zero
    // count is not from an idle pass.
    if (slots > 0)
    {
        EXPECT_EQ (frame->midiLearnControllers[0].load(), 7);
    }
}
