#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

// Loads the family's built bundles through JUCE's own plug-in host classes, as a DAW would.
namespace vornel::host
{
struct BuiltBundle
{
    juce::String title;      // "Vornel Chorus"
    juce::String target;     // "VornelChorus"
    juce::File vst3Bundle;   // .../VornelChorus.vst3
    juce::File lv2Bundle;    // .../VornelChorus.lv2
};

// Every plug-in this build made.
const std::vector<BuiltBundle>& builtBundles();

enum class Format { vst3, lv2 };
const char* formatName (Format format);

class Harness
{
public:
    Harness();

    // The description of the plug-in in a .vst3 or .lv2 bundle (first one found), or an error.
    juce::Result describe (const juce::File& bundle, juce::PluginDescription& description);

    // A new instance with stereo buses enabled and prepared; null with the error set otherwise.
    std::unique_ptr<juce::AudioPluginInstance> load (const juce::File& bundle, double sampleRate, int blockSize,
                                                     juce::String& error);

    std::unique_ptr<juce::AudioPluginInstance> load (const BuiltBundle& bundle, Format format, double sampleRate,
                                                     int blockSize, juce::String& error);

    juce::AudioPluginFormatManager formats;
};

// Sets a plug-in parameter by its name or ID to a plain value through the parameter's own text
// conversion; returns false when no such parameter exists.
bool setParameterByName (juce::AudioPluginInstance& instance, const juce::String& nameOrId, float plainValue);
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& nameOrId);
} // namespace vornel::host
