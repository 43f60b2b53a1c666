#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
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
    juce::String version;    // "1.1.1", as the product record gives it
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

    // As above with numChannels (1 or 2) on the input and the output bus; null with the error set
    // when the plug-in refuses that layout.
    std::unique_ptr<juce::AudioPluginInstance> load (const BuiltBundle& bundle, Format format, double sampleRate,
                                                     int blockSize, int numChannels, juce::String& error);

    // A new instance as a host makes one to scan it: no layout change, not prepared.
    std::unique_ptr<juce::AudioPluginInstance> create (const BuiltBundle& bundle, Format format, juce::String& error);

    // The description of the bundle in that format, scanned once and kept.
    juce::Result describe (const BuiltBundle& bundle, Format format, juce::PluginDescription& description);

    juce::AudioPluginFormatManager formats;

private:
    std::map<juce::String, juce::PluginDescription> descriptions;
};

const juce::File& bundleFile (const BuiltBundle& bundle, Format format);

// The plug-in's own parameters, without what a wrapper adds (the VST3 wrapper's "Bypass" and its
// "MIDI CC" controller proxies).
juce::Array<juce::AudioProcessorParameter*> pluginParameters (juce::AudioPluginInstance& instance);

// JUCE's VST3 host keeps the plug-in's component state base64-encoded inside its own XML blob.
// These take the component state out of such a blob and wrap raw bytes into one, so a test can
// hand the plug-in's IComponent::setState exactly the bytes it wants.
juce::MemoryBlock vst3ComponentState (const juce::MemoryBlock& hostState);
juce::MemoryBlock vst3HostStateFor (const void* componentState, size_t numBytes);

// JUCE's LV2 host saves a Turtle text in which the plug-in's own state is one base64 string.
// These take that state out of such a text and put other bytes in its place.
juce::MemoryBlock lv2PluginState (const juce::MemoryBlock& hostState);
juce::MemoryBlock lv2HostStateWith (const juce::MemoryBlock& hostState, const void* pluginState, size_t numBytes);

// Sets a plug-in parameter by its name or ID to a plain value through the parameter's own text
// conversion; returns false when no such parameter exists.
bool setParameterByName (juce::AudioPluginInstance& instance, const juce::String& nameOrId, float plainValue);
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& nameOrId);
} // namespace vornel::host
