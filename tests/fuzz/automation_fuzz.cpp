// Random parameter automation against each plug-in's engine, through its processor's parameters
// as a host sets them (one program per plug-in, automation_fuzz_<Target>). The input picks the
// sample rate, the layout and the block sizes, then a list of parameter changes, each followed by
// a stretch of audio; the output must stay finite.
//
// Input: byte 0 rate, byte 1 channels and first block size, then 4-byte events
// [parameter, value high, value low, samples]; parameter 255 re-prepares at another rate.
//
//   scripts/fuzz.sh --time 600 automation_fuzz_VornelDelay

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
constexpr double sampleRates[] = { 44100.0, 48000.0, 22050.0, 96000.0, 192000.0, 12345.0, 88200.0, 8000.0 };
constexpr int maxBlock = 1024;
constexpr size_t maxEvents = 512;

struct Fixture
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    juce::AudioBuffer<float> buffer { 2, maxBlock };
    juce::MidiBuffer midi;
};

Fixture& fixture()
{
    static Fixture* instance = new Fixture();
    return *instance;
}

void prepare (juce::AudioProcessor& processor, double rate, int channels)
{
    processor.releaseResources();
    const auto set = juce::AudioChannelSet::canonicalChannelSet (channels);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    if (! processor.setBusesLayout (layout))
        processor.enableAllBuses();
    processor.setRateAndBufferSizeDetails (rate, maxBlock);
    processor.prepareToPlay (rate, maxBlock);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    char pattern[] = "/tmp/vornel-automation-fuzz-XXXXXX";
    const char* root = ::mkdtemp (pattern);
    if (root == nullptr)
        std::abort();
    for (const char* variable : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DOCUMENTS_DIR" })
        ::setenv (variable, root, 1);
    fixture();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    auto& f = fixture();

    // A fresh instance per input, so that every finding replays from its input alone.
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    const auto& params = processor->getParameters();
    double rate = sampleRates[data[0] % std::size (sampleRates)];
    const int channels = 1 + (data[1] & 1);
    prepare (*processor, rate, channels);

    juce::uint32 noise = 1;
    juce::int64 position = 0;
    const size_t numEvents = std::min ((size - 2) / 4, maxEvents);
    for (size_t e = 0; e < numEvents; ++e)
    {
        const auto* event = data + 2 + 4 * e;
        if (event[0] == 255)
        {
            rate = sampleRates[event[1] % std::size (sampleRates)];
            prepare (*processor, rate, channels);
            continue;
        }
        if (! params.isEmpty())
        {
            const float value = (float) ((event[1] << 8) | event[2]) / 65535.0f;
            params[event[0] % params.size()]->setValueNotifyingHost (value);
        }

        // 1 to 1024 samples: mostly short automation steps, sometimes long blocks.
        const int numSamples = event[3] < 224 ? 1 + event[3] % 64 : 1 + ((event[3] - 224) * 33) % maxBlock;
        f.buffer.setSize (channels, numSamples, false, false, true);
        for (int i = 0; i < numSamples; ++i, ++position)
        {
            noise = noise * 1664525u + 1013904223u;
            const float n = (float) (noise >> 8) / 16777216.0f - 0.5f;
            const float tone = (float) std::sin (0.03 * (double) position);
            for (int ch = 0; ch < channels; ++ch)
                f.buffer.setSample (ch, i, (data[1] & 2) != 0 ? n : 0.8f * tone);
        }
        processor->processBlock (f.buffer, f.midi);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < numSamples; ++i)
                if (! std::isfinite (f.buffer.getSample (ch, i)))
                {
                    std::fprintf (stderr, "automation_fuzz: output not finite at event %zu, channel %d, sample %d\n",
                                  e, ch, i);
                    std::abort();
                }
    }
    return 0;
}
