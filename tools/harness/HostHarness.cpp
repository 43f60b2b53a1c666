#include "tools/harness/HostHarness.h"

namespace vornel::host
{
const std::vector<BuiltBundle>& builtBundles()
{
    static const std::vector<BuiltBundle> bundles = []
    {
        struct Entry { const char* title; const char* target; const char* vst3; const char* lv2; };
        static const Entry entries[] = {
#include "BuiltBundles.inc"
            { nullptr, nullptr, nullptr, nullptr }
        };
        std::vector<BuiltBundle> result;
        for (const auto& e : entries)
            if (e.title != nullptr)
                result.push_back ({ e.title, e.target, juce::File (e.vst3), juce::File (e.lv2) });
        return result;
    }();
    return bundles;
}

const char* formatName (Format format)
{
    return format == Format::vst3 ? "VST3" : "LV2";
}

Harness::Harness()
{
    formats.addFormat (new juce::VST3PluginFormat());
    formats.addFormat (new juce::LV2PluginFormat());
}

juce::Result Harness::describe (const juce::File& bundle, juce::PluginDescription& description)
{
    juce::OwnedArray<juce::PluginDescription> found;
    const auto path = bundle.getFullPathName();

    if (bundle.hasFileExtension (".vst3"))
    {
        for (auto* format : formats.getFormats())
            if (format->getName() == "VST3")
                format->findAllTypesForFile (found, path);
    }
    else
    {
        // The LV2 host finds plug-ins by URI on a search path given in code.
        for (auto* format : formats.getFormats())
        {
            if (format->getName() != "LV2")
                continue;
            const auto uris = format->searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()),
                                                             false, false);
            for (const auto& uri : uris)
            {
                juce::OwnedArray<juce::PluginDescription> types;
                format->findAllTypesForFile (types, uri);
                for (auto* t : types)
                    if (juce::File (t->fileOrIdentifier) == bundle || uris.size() == 1
                        || t->name.removeCharacters (" ") == bundle.getFileNameWithoutExtension())
                        found.add (new juce::PluginDescription (*t));
            }
        }
    }

    if (found.isEmpty())
        return juce::Result::fail ("no plug-in found in " + path);
    description = *found.getFirst();
    return juce::Result::ok();
}

std::unique_ptr<juce::AudioPluginInstance> Harness::load (const juce::File& bundle, double sampleRate, int blockSize,
                                                          juce::String& error)
{
    juce::PluginDescription description;
    if (auto r = describe (bundle, description); r.failed())
    {
        error = r.getErrorMessage();
        return {};
    }
    auto instance = formats.createPluginInstance (description, sampleRate, blockSize, error);
    if (instance == nullptr)
        return {};

    juce::AudioProcessor::BusesLayout stereo;
    stereo.inputBuses.add (juce::AudioChannelSet::stereo());
    stereo.outputBuses.add (juce::AudioChannelSet::stereo());
    if (! instance->setBusesLayout (stereo))
        instance->enableAllBuses();
    instance->setRateAndBufferSizeDetails (sampleRate, blockSize);
    instance->prepareToPlay (sampleRate, blockSize);
    return instance;
}

std::unique_ptr<juce::AudioPluginInstance> Harness::load (const BuiltBundle& bundle, Format format, double sampleRate,
                                                          int blockSize, juce::String& error)
{
    return load (format == Format::vst3 ? bundle.vst3Bundle : bundle.lv2Bundle, sampleRate, blockSize, error);
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& nameOrId)
{
    for (auto* p : instance.getParameters())
    {
        if (p->getName (256) == nameOrId)
            return p;
        if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            if (withId->getParameterID() == nameOrId)
                return p;
    }
    return nullptr;
}

bool setParameterByName (juce::AudioPluginInstance& instance, const juce::String& nameOrId, float plainValue)
{
    auto* p = findParameter (instance, nameOrId);
    if (p == nullptr)
        return false;
    p->setValueNotifyingHost (p->getValueForText (juce::String (plainValue)));
    return true;
}
} // namespace vornel::host
