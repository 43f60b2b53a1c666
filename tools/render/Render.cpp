// Plays a WAV file through a built plug-in (.vst3 or .lv2 bundle) and writes the result.
//
//   vornel-render <bundle> <in.wav> <out.wav> [Name=value ...] [--block N] [--state file] [--save-state file]
//
// Parameters are set by name or ID with plain values (e.g. Mix=30 "Effect=0").

#include "tools/harness/HostHarness.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <iostream>

namespace
{
int fail (const juce::String& message)
{
    std::cerr << "vornel-render: " << message << std::endl;
    return 1;
}

// A whole decimal number, so that a typing slip is an error rather than 0.
bool isNumber (const juce::String& text)
{
    const auto t = text.trim();
    if (t.isEmpty())
        return false;
    char* end = nullptr;
    std::strtod (t.toRawUTF8(), &end);
    return end != nullptr && *end == 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    int blockSize = 512;
    juce::File stateIn, stateOut;
    juce::StringArray positional, assignments;
    for (int i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--block" && i + 1 < args.size())
        {
            const auto text = args[++i];
            if (! text.containsOnly ("0123456789") || text.getIntValue() < 1)
                return fail ("--block takes a whole number of samples above 0, not " + text);
            blockSize = text.getIntValue();
        }
        else if (args[i] == "--state" && i + 1 < args.size())
            stateIn = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
        else if (args[i] == "--save-state" && i + 1 < args.size())
            stateOut = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
        else if (args[i].contains ("="))
            assignments.add (args[i]);
        else
            positional.add (args[i]);
    }
    if (positional.size() != 3)
        return fail ("usage: vornel-render <bundle.vst3|bundle.lv2> <in.wav> <out.wav> [Name=value ...] "
                     "[--block N] [--state file] [--save-state file]");

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto bundle = cwd.getChildFile (positional[0]);
    const auto inputFile = cwd.getChildFile (positional[1]);
    const auto outputFile = cwd.getChildFile (positional[2]);

    juce::AudioFormatManager audioFormats;
    audioFormats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (audioFormats.createReaderFor (inputFile));
    if (reader == nullptr)
        return fail ("cannot read " + inputFile.getFullPathName());

    const auto sampleRate = reader->sampleRate;
    const int channels = (int) juce::jlimit (1u, 2u, reader->numChannels);

    vornel::host::Harness harness;
    juce::String error;
    auto plugin = harness.load (bundle, sampleRate, blockSize, error);
    if (plugin == nullptr)
        return fail ("cannot load " + bundle.getFullPathName() + ": " + error);

    if (stateIn != juce::File())
    {
        juce::MemoryBlock state;
        if (! stateIn.loadFileAsData (state) || state.isEmpty())
            return fail ("cannot read the state " + stateIn.getFullPathName());
        plugin->setStateInformation (state.getData(), (int) state.getSize());
    }
    for (const auto& a : assignments)
        if (! isNumber (a.fromFirstOccurrenceOf ("=", false, false)))
            return fail ("not a number: " + a);
    for (const auto& a : assignments)
        if (! vornel::host::setParameterByName (*plugin, a.upToFirstOccurrenceOf ("=", false, false),
                                                a.fromFirstOccurrenceOf ("=", false, false).getFloatValue()))
            return fail ("no parameter " + a.upToFirstOccurrenceOf ("=", false, false));

    const int pluginChannels = juce::jmax (2, plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels());
    const auto totalSamples = reader->lengthInSamples;
    juce::AudioBuffer<float> output (channels, (int) totalSamples);
    juce::AudioBuffer<float> block (pluginChannels, blockSize);
    juce::MidiBuffer midi;

    for (juce::int64 start = 0; start < totalSamples; start += blockSize)
    {
        const int n = (int) juce::jmin ((juce::int64) blockSize, totalSamples - start);
        block.setSize (pluginChannels, n, false, false, true);
        block.clear();
        reader->read (&block, 0, n, start, true, channels > 1);
        if (channels == 1)
            block.copyFrom (1, 0, block, 0, 0, n);
        plugin->processBlock (block, midi);
        for (int ch = 0; ch < channels; ++ch)
            output.copyFrom (ch, (int) start, block, ch, 0, n);
    }

    if (stateOut != juce::File())
    {
        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        stateOut.replaceWithData (state.getData(), state.getSize());
    }
    plugin->releaseResources();

    outputFile.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (outputFile), sampleRate, (unsigned) channels, 24, {}, 0));
    if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (output, 0, output.getNumSamples()))
        return fail ("cannot write " + outputFile.getFullPathName());
    std::cout << "rendered " << totalSamples << " samples through " << plugin->getName() << " to "
              << outputFile.getFullPathName() << std::endl;
    return 0;
}
