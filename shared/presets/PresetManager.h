#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

#include "shared/presets/SettingsStore.h"

#include <memory>
#include <vector>

class PresetManager;

// One node of a preset tree: the preset files directly in a folder, then its sub-folders.
// Flat order: the node's own presets, then each sub-folder's flat order.
class PresetFolder
{
public:
    PresetFolder (PresetManager* ownerToAsk, const juce::File& directory);

    PresetFolder (PresetFolder&&) noexcept = default;
    // Keeps this node's owner; takes the folder and the lists.
    PresetFolder& operator= (PresetFolder&& other) noexcept;

    // Appends the folder's preset files (".xml", then ".vqx") and one node per sub-folder.
    // A folder reached again through a link (a cycle back to one of its parents) is skipped, and
    // so is anything that is neither a regular file nor a folder. The walk is bounded, whatever
    // the folder holds (a link to the root of the disk): at most maxScanDepth levels below this
    // node, maxScanEntries entries looked at, and maxScanMilliseconds.
    void scan();

    static constexpr int maxScanDepth = 8;
    static constexpr int maxScanEntries = 10000;
    static constexpr int maxScanMilliseconds = 250;
    // By name without extension, case-sensitive; sub-folders too, recursively.
    void sort();

    // The flat index of the file within this tree, -1 when absent.
    int indexOf (const juce::File& file) const;
    int countPresets() const;
    // The preset at a flat index of this tree; an empty File when there is none.
    juce::File getPreset (int flatIndex) const;

    void clear();

    PresetManager* owner = nullptr;
    juce::File folder;
    std::vector<juce::File> presets;
    std::vector<PresetFolder> subFolders;

private:
    struct Identity;
    struct ScanBudget;
    void scan (std::vector<Identity>& parents, ScanBudget& budget);
};

// Preset folders, preset files and the current preset of one open editor. Runs on the message
// thread; only notifyCurrentPresetChanged() may come from a host thread (a state restore).
class PresetManager
{
public:
    // What the preset system needs of a processor.
    class Processor
    {
    public:
        virtual ~Processor() = default;

        // The live state tree (a second handle, not a copy).
        virtual juce::ValueTree getPresetState() = 0;
        // Makes the tree the state and runs every value callback.
        virtual void setPresetState (const juce::ValueTree& newState) = 0;
        // Reads a legacy preset file; false, changing nothing, when it is refused.
        virtual bool loadLegacyPreset (const juce::File& file) = 0;

        // The state with every parameter's current value flushed into it: what preset writers write.
        virtual juce::ValueTree copyState() = 0;
        // Sets "presetName" of the live state, under the state's lock.
        virtual void setPresetName (const juce::String& name) = 0;
        // The product title (names the preset folders) and the root tag of the product's state.
        virtual juce::String getProductTitle() const = 0;
        virtual juce::String getStateType() const = 0;

        // A host restore may come on any thread while the editor reads these, so they are guarded.
        juce::File getCurrentPresetPath() const;
        void setCurrentPresetPath (const juce::File& file);

        // Tells the editor's preset manager, if there is one, that the current preset changed.
        // A host restore calls it on any thread while the editor (and with it the manager and
        // its listeners) may be built or destroyed on the message thread.
        void notifyPresetManagerOfCurrentPreset();

        juce::String pendingPresetPath;
        SettingsStore* settings = nullptr;
        // Set and cleared by the manager itself, under presetManagerLock.
        PresetManager* presetManager = nullptr;

    private:
        friend class PresetManager;
        mutable juce::SpinLock presetPathLock;
        juce::File currentPresetPath;
        // Held while the manager registers or leaves, while listeners are added or removed, and
        // while a notification from another thread runs.
        juce::CriticalSection presetManagerLock;
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void presetListChanged() {}
        virtual void currentPresetChanged() {}
    };

    // Keeps an editor's preset box in step with the manager (shared/presets/PresetMenu.h).
    class ComboBoxAttachment;

    explicit PresetManager (Processor& processorToManage);
    virtual ~PresetManager();

    virtual juce::String getPresetExtension() const { return ".xml"; }
    virtual juce::String getLegacyPresetExtension() const { return ".vqx"; }

    // The user folder: "userPresetFolder" when it holds an absolute path, else the default one.
    static juce::File getUserPresetFolder (SettingsStore* settings, const juce::String& productTitle);
    static juce::File getFactoryPresetFolder (const juce::String& productTitle);
    juce::File getUserPresetFolder() const;
    juce::File getFactoryPresetFolder() const;

    // Rebuilds both trees from disk and tells the listeners.
    void rescan();

    // Loads the processor's current preset: a preset XML of this product's state type with
    // "presetName", or a file that is not XML read as a legacy preset. False when refused or
    // missing; the state is then unchanged.
    bool loadPreset();

    // Loads a preset file and only then makes it the current preset: a refused file (damaged,
    // empty, another product's, missing, not a regular file) changes neither the sound nor the
    // current preset, so "Save" can never write over it. False when refused.
    bool loadPresetFile (const juce::File& file);

    // Loads the next preset in the flat order from the current one (step 1, or -1 for the
    // previous), round the end; with no current preset forward starts at the first and back at
    // the last. Refused files are skipped; the current one is reloaded when no other loads. The
    // file loaded, or an empty File when none loads.
    juce::File loadAdjacentPreset (int step);

    // True when the file holds a preset this product loads: one of its preset XML files, or a
    // legacy file (by its extension).
    bool holdsLoadablePreset (const juce::File& file) const;

    // Makes a file the current preset; tells the listeners when it changed.
    void setCurrentPreset (const juce::File& file);

    // Overwrites the current preset file with the flushed state ("presetName" as the state has
    // it). False, writing nothing, when the current preset is not an overwritable preset or the
    // write fails.
    bool saveCurrentPreset();
    // Writes the flushed state with an empty "presetName" to the file; on success the file
    // becomes the current preset, the state's "presetName" its path, and the trees are rescanned.
    // False when the write fails; nothing else changes then.
    bool savePresetAs (const juce::File& file);

    // The state as a preset file (CR LF lines, the blank line after the declaration, two-space
    // indent), written to a temporary file beside the target which then replaces it; a link is
    // written through to the file it names. False, with the target untouched, when any step fails.
    static bool writePresetFile (const juce::ValueTree& state, const juce::File& file);

    // An existing ".xml" or ".vqx" file inside the user or the factory preset folder that holds
    // a preset of this product: the only files "Save" may overwrite (a path restored from a
    // session may name any file).
    bool isOverwritablePreset (const juce::File& file) const;
    // True when the file lies inside the factory folder at any depth.
    bool isInFactoryFolder (const juce::File& file) const;

    // The flat order: the user tree, then the factory tree.
    int getNumPresets() const;
    // The preset at a flat index; an empty File when there is none.
    juce::File getPresetAt (int flatIndex) const;
    // The flat index of a file (user tree first), -1 when in neither tree.
    int indexOfPreset (const juce::File& file) const;
    int getCurrentPresetIndex() const;

    const PresetFolder& getUserPresets() const noexcept { return userPresets; }
    const PresetFolder& getFactoryPresets() const noexcept { return factoryPresets; }
    Processor& getProcessor() const noexcept { return *processor; }

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    void notifyPresetListChanged();
    void notifyCurrentPresetChanged();

protected:
    Processor* processor = nullptr;
    PresetFolder userPresets;
    PresetFolder factoryPresets;
    std::vector<Listener*> listeners;
    std::unique_ptr<juce::FileChooser> fileChooser;

private:
    // Loads a file into the processor without making it current.
    bool loadFrom (const juce::File& file);

    JUCE_DECLARE_NON_COPYABLE (PresetManager)
};
