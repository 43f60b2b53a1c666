#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

#include <vector>

// Preset folders, preset files and the current preset of one open editor.
class PresetManager
{
public:
    // What the preset system needs of a processor: its live state tree, and a way to replace it.
    class Processor
    {
    public:
        virtual ~Processor() = default;

        virtual juce::ValueTree getPresetState() = 0;
        virtual void setPresetState (const juce::ValueTree& newState) = 0;
        virtual void loadLegacyPreset (const juce::File& file) = 0;

        // A host restore may come on any thread while the editor reads these, so they are guarded.
        juce::File getCurrentPresetPath() const;
        void setCurrentPresetPath (const juce::File& file);

        juce::String pendingPresetPath;
        juce::ApplicationProperties* settings = nullptr;
        PresetManager* presetManager = nullptr;

    private:
        mutable juce::SpinLock presetPathLock;
        juce::File currentPresetPath;
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void presetListChanged() {}
        virtual void currentPresetChanged() {}
    };

    explicit PresetManager (Processor& processorToManage);
    virtual ~PresetManager();

    virtual juce::String getPresetExtension() const { return ".xml"; }
    virtual juce::String getLegacyPresetExtension() const { return ".vqx"; }

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    // Tells every listener that the processor's current preset changed.
    void notifyCurrentPresetChanged();

protected:
    Processor* processor = nullptr;
    std::vector<Listener*> listeners;

    JUCE_DECLARE_NON_COPYABLE (PresetManager)
};
