#pragma once

#include "shared/frame/DetachableTimer.h"
#include "shared/frame/ParameterTable.h"
#include "shared/platform/JuceCompat.h"
#include "shared/presets/Nks.h"
#include "shared/presets/PresetManager.h"

#include <array>
#include <cmath>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// What every plug-in's processor shares: the bases and fixed answers to the host, the parameter
// factory and its value callbacks, the settings store, MIDI learn, host state and presets, and the
// NKS answers. A plug-in adds its parameter table, its engine and its DSP.
//
// A plug-in's constructor, on EffectProcessor (which holds the engine, so it exists before the
// body runs): createParameters() with its table and a value callback per parameter, then
// finishConstruction().
class PluginFrame : public juce::AudioProcessor,
                    public PresetManager::Processor,
                    public juce::VST2ClientExtensions,
                    public nks::INKS1Plugin
{
public:
    using ParameterCallback = std::function<void (float)>;

    // Forwards one parameter's new plain value to its stored function.
    class ParamChangeCallback : public juce::AudioProcessorValueTreeState::Listener,
                                public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<ParamChangeCallback>;

        ParamChangeCallback (ParameterCallback cb, std::atomic<float>* raw, float fallback)
            : callback (std::move (cb)), rawValue (raw), defaultValue (fallback) {}

        // A host can set a parameter to a value that is not a number; the engine gets the
        // parameter's default instead, so its state never turns NaN.
        void parameterChanged (const juce::String&, float newValue) override
        {
            callback (std::isfinite (newValue) ? newValue : defaultValue);
        }

        ParameterCallback callback;
        std::atomic<float>* rawValue = nullptr;
        float defaultValue = 0.0f;
    };

    // A parameter whose change may change others (a switch or a trigger that rewrites a time or a
    // mode), so hosts do not record it as an independent control.
    template <typename Base>
    class MetaParameter : public Base
    {
    public:
        using Base::Base;
        bool isMetaParameter() const override { return true; }
    };

    // A switch or a list: it takes only its range's steps, and says so, so that hosts offer steps
    // (a toggle for two) instead of a slider they would sweep through the choices. It stays an
    // AudioParameterFloat with its ID, range and stored values.
    template <typename Base>
    class SteppedParameter : public Base
    {
    public:
        using Base::Base;
        bool isDiscrete() const override { return true; }
        bool isBoolean() const override { return getNumSteps() == 2; }
        // AudioParameterFloat reports the default count whatever its interval; the wrappers take
        // a stepped parameter's count from here.
        int getNumSteps() const override
        {
            const auto& range = this->getNormalisableRange();
            return range.interval > 0.0f ? (int) std::lround ((range.end - range.start) / range.interval) + 1
                                         : juce::AudioProcessor::getDefaultNumParameterSteps();
        }
    };

    // A text-to-value function that gives the default for a text read as no number ("nan", "inf").
    static std::function<float (const juce::String&)> finiteTextToValue (std::function<float (const juce::String&)> textToValue,
                                                                        float defaultValue);

    static constexpr int maxMidiLearnSlots = 64;
    static constexpr int midiLearnNone = -1;
    static constexpr int midiLearnLearning = -2;

    PluginFrame (const juce::String& productTitle, const juce::String& stateType);
    ~PluginFrame() override;

    //==============================================================================
    const juce::String getName() const override { return productTitle; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) final;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) final;
    using juce::AudioProcessor::processBlock;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    juce::ValueTree getPresetState() override;
    void setPresetState (const juce::ValueTree& newState) override;
    bool loadLegacyPreset (const juce::File& file) override;
    juce::ValueTree copyState() override;
    void setPresetName (const juce::String& name) override;
    juce::String getProductTitle() const override { return productTitle; }
    juce::String getStateType() const override { return stateType; }

    // Reads a legacy preset stream into the given tree (a copy of the state): the header, then
    // readLegacyValues. On success pendingPresetPath is "/" + the preset name made a legal file
    // name. Only a plausible stream is taken: exactly as long as the header and the values need,
    // with a name of printable text, every value finite and inside its parameter's range; when
    // it is refused pendingPresetPath is unchanged (the tree may have changed).
    bool readPresetStream (juce::InputStream& stream, juce::ValueTree& state);

    //==============================================================================
    juce::String getTagText() const { return "none"; }
    juce::pointer_sized_int handleVstPluginCanDo (juce::int32 index, juce::pointer_sized_int value,
                                                  void* ptr, float opt) override;
    juce::pointer_sized_int handleVstManufacturerSpecific (juce::int32 index, juce::pointer_sized_int value,
                                                           void* ptr, float opt) override;
    juce::pointer_sized_int handleNksMessage (juce::int32 index, juce::pointer_sized_int value,
                                              void* ptr, float opt) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;

    //==============================================================================
    // MIDI learn: one slot per learnable parameter, -1 none, -2 learning, else the controller.
    void handleMidiLearn (const juce::MidiBuffer& midiMessages);
    int getNumMidiLearnSlots() const noexcept { return numMidiLearnSlots; }
    int getMidiLearnSlot (const juce::String& parameterId) const;
    // For the widget menus ("Start MIDI Learn...", "Stop MIDI Learn...", "Detach from MIDI
    // Automation..."): the slot's new value is written to the settings when the instance closes,
    // as a learned controller is. Slots outside the list are ignored.
    void setMidiLearnSlot (int slot, int controller);

    const std::vector<juce::String>& getLegacyParameterIds() const noexcept { return legacyParameterIds; }

    const juce::String productTitle;
    const juce::String stateType;

    juce::AudioProcessorValueTreeState parameters;
    std::array<std::atomic<int>, maxMidiLearnSlots> midiLearnControllers;
    std::vector<juce::String> midiLearnIds;
    SettingsStore applicationProperties;
    std::atomic<bool> midiMapChanged { false };
    std::vector<ParamChangeCallback::Ptr> paramChangeCallbacks;

protected:
    using ValueCallbacks = std::vector<std::pair<juce::String, ParameterCallback>>;

    // Every row of the table in its order, each with the callback given for its ID (one per row),
    // and the legacy stream order from the rows' positions.
    void createParameters (const vornel::ParameterTable& table, const ValueCallbacks& callbacks);

    // A plain parameter (a knob) from its facts.
    void createParameter (const juce::String& id, const juce::String& name, const juce::String& label,
                          juce::NormalisableRange<float> range,
                          std::function<juce::String (float, int)> valueToText, float defaultValue,
                          std::function<float (const juce::String&)> textToValue, ParameterCallback callback);

    // The last construction steps: MIDI-learn map, state type, default preset.
    void finishConstruction();

    // The plug-in's engine preparation and DSP.
    virtual void prepareEngine (double sampleRate) = 0;
    virtual void processAudio (juce::AudioBuffer<float>& buffer) = 0;
    // After a host state restore took a state (on any thread): an engine whose values glide lets
    // the next block start at the restored values, so a session sounds as saved whenever the host
    // restores it, before or after it starts the audio.
    virtual void hostStateRestored() {}

    // The parameter IDs of the legacy preset stream, in stream order (createParameters fills it).
    std::vector<juce::String> legacyParameterIds;

    // The values part of a legacy stream, read into the tree: one float per entry of
    // legacyParameterIds. A plug-in that derives a parameter from the floats overrides this.
    // Returns false, changing nothing, when the stream holds fewer values than the list or a
    // value is not finite or lies outside its parameter's range.
    virtual bool readLegacyValues (juce::InputStream& in, juce::ValueTree& state);

    // The value a PARAM child takes for a stored value: the parameter's default when the stored
    // one is not finite; the range's start when it is too small for a float to carry (a
    // subnormal value, or one whose normalised form is subnormal: it would not come back the
    // same from a saved state).
    double sanitisedValue (const juce::String& parameterId, double stored) const;

    // Runs every value callback once with its parameter's current value.
    void runAllParameterCallbacks();

private:
    // Held while callbacks run for a restore or a prepare: triggers then only follow the value.
    class TriggerHold
    {
    public:
        explicit TriggerHold (PluginFrame& f) : frame (f) { ++frame.triggerHolds; }
        ~TriggerHold() { --frame.triggerHolds; }

    private:
        PluginFrame& frame;
        JUCE_DECLARE_NON_COPYABLE (TriggerHold)
    };
    std::atomic<int> triggerHolds { 0 };

    // One parameter of the row's kind. A trigger's callback runs with 1 on a rising edge made by
    // the host, a widget or MIDI only: a state restore, a preset, a legacy stream or prepareToPlay
    // re-arms the edge without firing, so a saved session comes back as it was saved instead of
    // acting again.
    void createParameter (const vornel::ParameterRow& row, ParameterCallback callback);
    // The steps every kind shares: the tree, the value callback and the MIDI-learn slot.
    void addFloatParameter (std::unique_ptr<juce::AudioParameterFloat> parameter, ParameterCallback callback);

    int numMidiLearnSlots = 0;
    std::array<juce::RangedAudioParameter*, maxMidiLearnSlots> midiLearnParameters {};
    std::atomic<Steinberg::uint32> nksReferenceCount { 0 };
    // Serialises every reader and writer of the state across host threads; whole trees are
    // installed with replaceState, which also holds the parameter tree's own lock.
    juce::CriticalSection stateLock;

    void applyDefaultPreset();
    // Tells the host's listeners every value that differs from its parameter's default.
    void announceValuesToHost();
    // The MIDI-learn slots as the settings hold them; a first run marks the map for writing.
    void readMidiLearnMap();
    juce::Timer& parameterTreeTimer();
    // Runs the tree's flush to its value tree in place of the tree's own timer, which a host
    // destroying the processor on its own thread could free in the middle of a callback.
    vornel::DetachableTimer treeFlushTimer { [this] { flushParameterTree(); } };
    void flushParameterTree();
    void sanitiseValues (juce::ValueTree& tree) const;
    // Installs a restored tree, then writes back each value as its parameter holds it.
    void installState (const juce::ValueTree& tree);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginFrame)
};
