// Plays a WAV file through a built plug-in (.vst3 or .lv2 bundle) and writes the result.
//
//   vornel-render <bundle> <in.wav> <out.wav> [Name=value ...] [--block N] [--tail seconds] [--float]
//                 [--state file] [--save-state file]
//   vornel-render --parameters <bundle>
//
// Parameters are set by name or ID, with plain values (Mix=30) or, for a switch or a list, the
// text of one of its steps ("Delay Type=BBD 1024").

#include "tools/harness/HostHarness.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdlib>
#include <iostream>

namespace
{
// A tail the plug-in reports as longer (a delay's echoes may ring for ever) is cut here by default.
constexpr double maxDefaultTailSeconds = 10.0;
// Below this the rest of a default tail is silence and is left out (-120 dBFS).
constexpr float silence = 1.0e-6f;

const char* usage = "usage: vornel-render <bundle.vst3|bundle.lv2> <in.wav> <out.wav> [Name=value ...] [--block N] "
                    "[--tail seconds] [--float] [--state file] [--save-state file]\n"
                    "       vornel-render --parameters <bundle.vst3|bundle.lv2>";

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

// The plug-in's own ID of a parameter: JUCE's LV2 host puts the plug-in's URI before it, and a
// VST3 host sees a number in its place, which says nothing to a user (empty then).
juce::String parameterId (juce::AudioProcessorParameter& p)
{
    auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (&p);
    if (withId == nullptr)
        return {};
    const auto id = withId->getParameterID().fromLastOccurrenceOf (":", false, false);
    return id.containsOnly ("0123456789") ? juce::String() : id;
}

juce::AudioProcessorParameter* findByNameOrId (juce::AudioPluginInstance& plugin, const juce::String& nameOrId)
{
    if (auto* p = vornel::host::findParameter (plugin, nameOrId))
        return p;
    for (auto* p : vornel::host::pluginParameters (plugin))
        if (parameterId (*p) == nameOrId)
            return p;
    return nullptr;
}

juce::String withUnit (juce::AudioProcessorParameter& p, float value)
{
    const auto unit = p.getLabel().trim();
    return p.getText (value, 256) + (unit.isEmpty() ? "" : " " + unit);
}

float stepValue (juce::AudioProcessorParameter& p, int step)
{
    return p.getNumSteps() > 1 ? (float) step / (float) (p.getNumSteps() - 1) : 0.0f;
}

// One line per parameter: its name and ID, its range or steps, and its default.
juce::String parameterList (juce::AudioPluginInstance& plugin)
{
    juce::String text;
    for (auto* p : vornel::host::pluginParameters (plugin))
    {
        text << "  " << p->getName (256);
        if (const auto id = parameterId (*p); id.isNotEmpty() && id != p->getName (256))
            text << " (ID " << id << ")";
        if (p->isDiscrete() && p->getNumSteps() <= 64)
        {
            juce::StringArray steps;
            for (int i = 0; i < p->getNumSteps(); ++i)
                steps.add (p->getText (stepValue (*p, i), 256));
            text << ": one of " << steps.joinIntoString (" | ");
        }
        else
        {
            text << ": " << withUnit (*p, 0.0f) << " to " << withUnit (*p, 1.0f);
        }
        text << "; default " << withUnit (*p, p->getDefaultValue()) << "\n";
    }
    return text;
}

// Sets one "Name=value" assignment; the error says what went wrong, with the known names when
// the name is not one of them.
juce::Result assign (juce::AudioPluginInstance& plugin, const juce::String& assignment)
{
    const auto name = assignment.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto value = assignment.fromFirstOccurrenceOf ("=", false, false).trim();
    auto* p = findByNameOrId (plugin, name);
    if (p == nullptr)
    {
        juce::StringArray known;
        for (auto* q : vornel::host::pluginParameters (plugin))
            known.add (q->getName (256));
        return juce::Result::fail ("no parameter " + name + "; the parameters of " + plugin.getName() + " are "
                                   + known.joinIntoString (", ") + " (--parameters lists their ranges)");
    }
    if (isNumber (value))
    {
        p->setValueNotifyingHost (p->getValueForText (juce::String (value.getFloatValue())));
        return juce::Result::ok();
    }
    if (p->isDiscrete())
        for (int i = 0; i < p->getNumSteps(); ++i)
            if (p->getText (stepValue (*p, i), 256).equalsIgnoreCase (value))
            {
                p->setValueNotifyingHost (stepValue (*p, i));
                return juce::Result::ok();
            }
    return juce::Result::fail ("not a value of " + name + ": " + assignment + " (--parameters lists the values)");
}

// The plug-in's own state inside a state its format's host saved, as the XML tag it starts with;
// empty when the bytes are no such state.
juce::String stateTagOf (const juce::MemoryBlock& hostState, bool vst3)
{
    const auto inner = vst3 ? vornel::host::vst3ComponentState (hostState) : vornel::host::lv2PluginState (hostState);
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (inner.getData(), (int) inner.getSize()))
        return xml->getTagName();
    return {};
}

juce::String describeLength (juce::int64 samples, double sampleRate)
{
    return juce::String (samples) + " samples (" + juce::String ((double) samples / sampleRate, 2) + " s)";
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    int blockSize = 512;
    double tailSeconds = -1.0; // the plug-in's own, bounded
    bool floatOutput = false, listParameters = false;
    juce::File stateIn, stateOut;
    juce::StringArray positional, assignments;
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    for (int i = 0; i < args.size(); ++i)
    {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "--block" && hasValue)
        {
            const auto text = args[++i];
            if (! text.containsOnly ("0123456789") || text.getIntValue() < 1)
                return fail ("--block takes a whole number of samples above 0, not " + text);
            blockSize = text.getIntValue();
        }
        else if (args[i] == "--tail" && hasValue)
        {
            const auto text = args[++i];
            if (! isNumber (text) || text.getDoubleValue() < 0.0 || text.getDoubleValue() > 3600.0)
                return fail ("--tail takes a number of seconds from 0 to 3600, not " + text);
            tailSeconds = text.getDoubleValue();
        }
        else if (args[i] == "--float")
            floatOutput = true;
        else if (args[i] == "--parameters")
            listParameters = true;
        else if (args[i] == "--state" && hasValue)
            stateIn = cwd.getChildFile (args[++i]);
        else if (args[i] == "--save-state" && hasValue)
            stateOut = cwd.getChildFile (args[++i]);
        else if (args[i].startsWith ("--"))
            return fail ("unknown option " + args[i] + "\n" + usage);
        else if (args[i].contains ("="))
            assignments.add (args[i]);
        else
            positional.add (args[i]);
    }

    vornel::host::Harness harness;
    juce::String error;
    if (listParameters)
    {
        if (positional.size() != 1)
            return fail (usage);
        const auto bundle = cwd.getChildFile (positional[0]);
        auto plugin = harness.load (bundle, 48000.0, blockSize, error);
        if (plugin == nullptr)
            return fail ("cannot load " + bundle.getFullPathName() + ": " + error);
        std::cout << "Parameters of " << plugin->getName() << " (Name=value with a plain value, or a step's text):\n"
                  << parameterList (*plugin);
        return 0;
    }
    if (positional.size() != 3)
        return fail (usage);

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

    auto plugin = harness.load (bundle, sampleRate, blockSize, error);
    if (plugin == nullptr)
        return fail ("cannot load " + bundle.getFullPathName() + ": " + error);

    if (stateIn != juce::File())
    {
        juce::MemoryBlock state, own;
        if (! stateIn.loadFileAsData (state) || state.isEmpty())
            return fail ("cannot read the state " + stateIn.getFullPathName());
        // A plug-in ignores a state that is not its own; saying nothing would render the defaults.
        const bool vst3 = bundle.hasFileExtension (".vst3");
        plugin->getStateInformation (own);
        const auto expected = stateTagOf (own, vst3);
        if (expected.isEmpty() || stateTagOf (state, vst3) != expected)
            return fail (stateIn.getFullPathName() + " is not a state of the " + (vst3 ? "VST3" : "LV2") + " of "
                         + plugin->getName() + " (--save-state writes one)");
        plugin->setStateInformation (state.getData(), (int) state.getSize());
    }
    for (const auto& a : assignments)
        if (auto r = assign (*plugin, a); r.failed())
            return fail (r.getErrorMessage());

    // The tail: as asked, or as long as the plug-in says it rings, bounded, without its silent end.
    const auto reportedTail = plugin->getTailLengthSeconds();
    const bool tailAsked = tailSeconds >= 0.0;
    const auto tail = tailAsked ? tailSeconds
                                : (std::isfinite (reportedTail) ? juce::jlimit (0.0, maxDefaultTailSeconds, reportedTail)
                                                                : maxDefaultTailSeconds);
    const auto inputSamples = reader->lengthInSamples;
    const auto totalSamples = inputSamples + (juce::int64) std::llround (tail * sampleRate);
    if (totalSamples > (juce::int64) std::numeric_limits<int>::max())
        return fail ("the input and its tail are too long to render at once");

    const int pluginChannels = juce::jmax (2, plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels());
    juce::AudioBuffer<float> output (channels, (int) totalSamples);
    juce::AudioBuffer<float> block (pluginChannels, blockSize);
    juce::MidiBuffer midi;

    for (juce::int64 start = 0; start < totalSamples; start += blockSize)
    {
        const int n = (int) juce::jmin ((juce::int64) blockSize, totalSamples - start);
        block.setSize (pluginChannels, n, false, false, true);
        block.clear();
        if (start < inputSamples)
            reader->read (&block, 0, (int) juce::jmin ((juce::int64) n, inputSamples - start), start, true, channels > 1);
        if (channels == 1)
            block.copyFrom (1, 0, block, 0, 0, n);
        plugin->processBlock (block, midi);
        for (int ch = 0; ch < channels; ++ch)
            output.copyFrom (ch, (int) start, block, ch, 0, n);
    }

    auto written = totalSamples;
    if (! tailAsked)
    {
        while (written > inputSamples)
        {
            bool audible = false;
            for (int ch = 0; ch < channels; ++ch)
                audible = audible || std::abs (output.getSample (ch, (int) written - 1)) > silence;
            if (audible)
                break;
            --written;
        }
    }

    if (stateOut != juce::File())
    {
        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        if (! stateOut.replaceWithData (state.getData(), state.getSize()))
            return fail ("cannot write the state " + stateOut.getFullPathName());
    }
    plugin->releaseResources();

    outputFile.deleteFile();
    const int bits = floatOutput ? 32 : 24;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (outputFile), sampleRate, (unsigned) channels, bits, {}, 0));
    if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (output, 0, (int) written))
        return fail ("cannot write " + outputFile.getFullPathName());
    std::cout << "rendered " << describeLength (inputSamples, sampleRate) << " and a tail of "
              << describeLength (written - inputSamples, sampleRate) << " through " << plugin->getName() << " to "
              << outputFile.getFullPathName() << " (" << (floatOutput ? "32-bit float" : "24-bit") << " WAV, "
              << sampleRate << " Hz)" << std::endl;
    return 0;
}
