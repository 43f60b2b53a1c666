/*
 * Builds a plug-in's parameters from its table, passes their value changes to the engine and
 * answers the host. A table row goes through createParameter, which picks the JUCE class for its
 * kind, to addFloatParameter, which registers the parameter, its value callback and its MIDI-learn
 * slot. finishConstruction has to come after that, since it reads the learned controllers by slot
 * and applies the default preset. From then on a timer flushes the parameter tree, and
 * prepareToPlay runs the value callbacks again on the prepared engine.
 */
#include "shared/frame/PluginFrame.h"

#include "shared/platform/FileAccess.h"
#include "shared/platform/Folders.h"
#include "shared/presets/HostState.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
juce::PropertiesFile::Options settingsOptions (const juce::String& productTitle)
{
    juce::PropertiesFile::Options options;
    options.applicationName = productTitle;
    options.filenameSuffix = ".settings";
    // A full path on purpose: where JUCE joins it to a default folder with getChildFile, an
    // absolute path is taken as it stands.
    options.folderName = vornel::folders::settingsFolder (productTitle).getFullPathName();
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    // A properties file waits this long after a change before it writes, so a burst of changes
    // costs one write.
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}
} // namespace

// Both buses start switched off (the false arguments) until the host enables them. The parameter
// tree gets no undo manager.
PluginFrame::PluginFrame (const juce::String& title, const juce::String& type)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), false)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), false)),
      productTitle (title),
      stateType (type),
      parameters (*this, nullptr)
{
    // The tree's own timer never runs: it would walk its parameter table on the message thread
    // while this thread adds to it (hosts construct on their own threads), and a host destroying
    // the processor could free the tree under it. The frame's flush timer starts once the table
    // is complete.
    parameterTreeTimer().stopTimer();

    // The array has no initialiser in the class, so the slots get a defined value here, including
    // those that no parameter will claim.
    for (auto& slot : midiLearnControllers)
        slot.store (midiLearnNone, std::memory_order_relaxed);

    // Needed before readMidiLearnMap and applyDefaultPreset ask for the user settings.
    applicationProperties.setStorageParameters (settingsOptions (productTitle));
}

PluginFrame::~PluginFrame()
{
    // Waits for a flush that the message thread is in the middle of, and ends further ones.
    treeFlushTimer.detach();

    // Set by a first run, a learned controller or setMidiLearnSlot; otherwise the stored map is
    // left as it is.
    if (midiMapChanged.load())
    {
        if (auto* userSettings = applicationProperties.getUserSettings())
        {
            // The key is the slot's index as text ("0", "1" ...), so a stored controller belongs
            // to a position: changing the order of the learnable parameters would attach it to
            // another one.
            for (int i = 0; i < numMidiLearnSlots; ++i)
            {
                auto controller = midiLearnControllers[(size_t) i].load (std::memory_order_relaxed);
                // A slot still waiting for a controller is saved as none, or the next instance
                // would open in learning mode and take the first controller that moves.
                if (controller == midiLearnLearning)
                    controller = midiLearnNone;
                userSettings->setValue (juce::String (i), controller);
            }
        }
    }
}

//==============================================================================
namespace
{
juce::AudioParameterFloatAttributes floatAttributes (const juce::String& label,
                                                     std::function<juce::String (float, int)> valueToText,
                                                     std::function<float (const juce::String&)> textToValue)
{
    auto attributes = juce::AudioParameterFloatAttributes().withLabel (label);
    if (valueToText)
        attributes = attributes.withStringFromValueFunction (std::move (valueToText));
    // Set in every case, as the caller passes the result of finiteTextToValue, which is never
    // empty.
    return attributes.withValueFromStringFunction (std::move (textToValue));
}

template <typename Parameter>
std::unique_ptr<juce::AudioParameterFloat> makeParameter (const vornel::ParameterRow& row,
                                                          const juce::AudioParameterFloatAttributes& attributes)
{
    // The 1 is JUCE's version hint for the parameter. The result is held as the common base class,
    // so addFloatParameter can take any kind.
    return std::make_unique<Parameter> (juce::ParameterID (row.id, 1), row.name, row.range, row.defaultValue, attributes);
}
} // namespace

void PluginFrame::createParameters (const vornel::ParameterTable& table, const ValueCallbacks& callbacks)
{
    // Callbacks are looked up by ID, so their order is free. With distinct IDs, equal counts also
    // rule out a callback whose ID matches no row.
    jassert (callbacks.size() == table.size());
    for (const auto& row : table)
    {
        const auto callback = std::find_if (callbacks.begin(), callbacks.end(),
                                            [&row] (const auto& entry) { return entry.first == row.id; });
        jassert (callback != callbacks.end());
        createParameter (row, callback != callbacks.end() ? callback->second : ParameterCallback {});
    }
    legacyParameterIds = vornel::legacyStreamOrder (table);
}

void PluginFrame::createParameter (const juce::String& id, const juce::String& name, const juce::String& label,
                                   juce::NormalisableRange<float> range,
                                   std::function<juce::String (float, int)> valueToText, float defaultValue,
                                   std::function<float (const juce::String&)> textToValue,
                                   ParameterCallback callback)
{
    // Takes the same path as a table row. Without a legacy position it stays out of the legacy
    // stream, whose order comes from the table alone.
    createParameter ({ vornel::ParameterRow::plain, id, name, label, range, defaultValue, std::move (valueToText),
                       vornel::notInLegacyStream, std::move (textToValue) },
                     std::move (callback));
}

void PluginFrame::createParameter (const vornel::ParameterRow& row, ParameterCallback callback)
{
    using Row = vornel::ParameterRow;
    using Stepped = SteppedParameter<juce::AudioParameterFloat>;
    using Meta = MetaParameter<juce::AudioParameterFloat>;
    using SteppedMeta = SteppedParameter<MetaParameter<juce::AudioParameterFloat>>;
    const auto attributes = floatAttributes (row.label, row.valueToText,
                                             finiteTextToValue (row.textToValue, row.defaultValue));

    switch (row.kind)
    {
        case Row::plain:
            addFloatParameter (makeParameter<juce::AudioParameterFloat> (row, attributes), std::move (callback));
            return;
        case Row::stepped:
            // getNumSteps derives the count from the interval: 0..3 in steps of 1 gives 4. With no
            // interval it would fall back to JUCE's default count.
            jassert (row.range.interval > 0.0f);
            addFloatParameter (makeParameter<Stepped> (row, attributes), std::move (callback));
            return;
        case Row::meta:
            // A switch on a continuous range (one that acts where it crosses the middle) stays continuous.
            if (row.range.interval > 0.0f)
                addFloatParameter (makeParameter<SteppedMeta> (row, attributes), std::move (callback));
            else
                addFloatParameter (makeParameter<Meta> (row, attributes), std::move (callback));
            return;
        case Row::trigger:
        {
            jassert (callback != nullptr);
            jassert (row.range.start == 0.0f && row.range.end == 1.0f && row.range.interval == 1.0f);
            // At rest a trigger is low, which matches wasHigh starting as false.
            jassert (row.defaultValue == 0.0f);
            // Shared because std::function must be copyable and an atomic is not; atomic because
            // values can arrive on different threads.
            auto wasHigh = std::make_shared<std::atomic<bool>> (false);
            addFloatParameter (makeParameter<SteppedMeta> (row, attributes),
                               [this, wasHigh, onRisingEdge = std::move (callback)] (float value)
                               {
                                   const bool high = value >= 0.5f;
                                   // The exchange runs even while a hold is active, so the edge
                                   // follows the value silently. Values 0, 1, 1 fire once; after a
                                   // restore to 1 under a hold, another 1 does nothing, and the
                                   // value must drop below 0.5 before a press fires again.
                                   const bool wasHighBefore = wasHigh->exchange (high);
                                   if (high && ! wasHighBefore && triggerHolds.load() == 0)
                                       onRisingEdge (1.0f);
                               });
            return;
        }
    }
    // Reached only by a kind outside the enum, since each case returns.
    jassertfalse;
}

std::function<float (const juce::String&)> PluginFrame::finiteTextToValue (std::function<float (const juce::String&)> textToValue,
                                                                          float defaultValue)
{
    if (! textToValue)
        textToValue = [] (const juce::String& text) { return text.getFloatValue(); }; // JUCE's own reading
    // The reader's result is checked, not the text: with a default of 440, "inf" gives 440. Both
    // captures are copies, as the parameter keeps the function after this call.
    return [textToValue, defaultValue] (const juce::String& text)
    {
        const float value = textToValue (text);
        return std::isfinite (value) ? value : defaultValue;
    };
}

void PluginFrame::addFloatParameter (std::unique_ptr<juce::AudioParameterFloat> created, ParameterCallback callback)
{
    jassert (callback != nullptr);
    // Read before the move below, which leaves created empty.
    const auto id = created->getParameterID();
    const auto label = created->getLabel();
    auto* parameter = parameters.createAndAddParameter (std::move (created));

    // getDefaultValue is normalised, while the callback's fallback is a plain value: on a linear
    // 0..10 range, 0.5 becomes 5.
    const float defaultPlain = parameter->convertFrom0to1 (parameter->getDefaultValue());
    ParamChangeCallback::Ptr listener (new ParamChangeCallback (std::move (callback),
                                                                parameters.getRawParameterValue (id), defaultPlain));
    // The tree keeps only a raw pointer to its listener; this reference keeps the object alive.
    paramChangeCallbacks.push_back (listener);
    parameters.addParameterListener (id, listener.get());

    if (label != "Bool")
    {
        // The slot arrays have a fixed size of maxMidiLearnSlots.
        jassert (numMidiLearnSlots < maxMidiLearnSlots);
        // One index serves midiLearnIds, midiLearnParameters and midiLearnControllers, so the
        // three must grow together.
        midiLearnIds.push_back (id);
        midiLearnParameters[(size_t) numMidiLearnSlots] = parameter;
        midiLearnControllers[(size_t) numMidiLearnSlots].store (midiLearnNone, std::memory_order_relaxed);
        ++numMidiLearnSlots;
    }
}

void PluginFrame::finishConstruction()
{
    readMidiLearnMap();
    // Saved states take their root tag from this type, and a restore refuses a tag that does not
    // match it.
    parameters.state = juce::ValueTree (juce::Identifier (stateType));
    settings = &applicationProperties;
    applyDefaultPreset();
    // A legacy file loaded as the default preset leaves its name here.
    pendingPresetPath = {};
    treeFlushTimer.startTimerHz (10);
}

void PluginFrame::flushParameterTree()
{
    auto& treeTimer = parameterTreeTimer();
    // Called through the Timer base, where the callback is public.
    treeTimer.timerCallback();
    // The tree paces itself by restarting its own timer; this one keeps the pace instead.
    treeTimer.stopTimer();
}

juce::Timer& PluginFrame::parameterTreeTimer()
{
    // JUCE keeps the tree's timer a private base; a C-style cast is the one conversion to it.
    return *(juce::Timer*) &parameters;
}

//==============================================================================
void PluginFrame::prepareToPlay (double sampleRate, int)
{
    // Lasts to the end of the method, so a trigger stored as high does not fire when its callback
    // is run again.
    const TriggerHold hold (*this);
    // The engine gets its sample rate first; the callbacks then feed it the current values.
    prepareEngine (sampleRate);
    runAllParameterCallbacks();
    if (wrapperType == wrapperType_LV2)
        announceValuesToHost();
}

void PluginFrame::announceValuesToHost()
{
    // The LV2 wrapper starts listening only after construction, so a default preset applied
    // there would play while the host shows the defaults of the plug-in's description.
    for (auto* parameter : getParameters())
        if (parameter->getValue() != parameter->getDefaultValue())
            parameter->sendValueChangedMessageToListeners (parameter->getValue());
}

void PluginFrame::runAllParameterCallbacks()
{
    // Going through parameterChanged keeps its guard against values that are not finite. The ID is
    // left empty because that method ignores it.
    for (auto& callback : paramChangeCallbacks)
        callback->parameterChanged ({}, callback->rawValue->load());
}

void PluginFrame::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    juce::ScopedNoDenormals noDenormals;
    // Audio comes first, so a controller in this block's MIDI moves its parameter only after the
    // block is rendered.
    processAudio (buffer);
    handleMidiLearn (midiMessages);
}

bool PluginFrame::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // The engines handle at most two channels; a bus may also be switched off.
    auto isMonoStereoOrOff = [] (const juce::AudioChannelSet& set)
    {
        return set.isDisabled() || set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo();
    };
    // Input and output are judged separately, so mono in with stereo out is accepted.
    return isMonoStereoOrOff (layouts.getMainInputChannelSet()) && isMonoStereoOrOff (layouts.getMainOutputChannelSet());
}

//==============================================================================
juce::pointer_sized_int PluginFrame::handleVstPluginCanDo (juce::int32, juce::pointer_sized_int, void* ptr, float)
{
    return nks::answerPluginCanDo (ptr);
}

juce::pointer_sized_int PluginFrame::handleVstManufacturerSpecific (juce::int32 index, juce::pointer_sized_int value,
                                                                    void* ptr, float)
{
    return nks::answerManufacturerSpecific (index, value, ptr);
}

juce::pointer_sized_int PluginFrame::handleNksMessage (juce::int32 index, juce::pointer_sized_int value, void* ptr,
                                                       float opt)
{
    // Both routes share one handler, so an NKS message and a VST2 vendor call get the same answer.
    return handleVstManufacturerSpecific (index, value, ptr, opt);
}

Steinberg::uint32 PLUGIN_API PluginFrame::addRef()
{
    return ++nksReferenceCount;
}

Steinberg::uint32 PLUGIN_API PluginFrame::release()
{
    // Kept in a local because the member is gone once the object has deleted itself.
    const auto count = --nksReferenceCount;
    if (count == 0)
        delete this;
    return count;
}

Steinberg::tresult PLUGIN_API PluginFrame::queryInterface (const Steinberg::TUID, void** obj)
{
    // The caller's pointer is cleared so that it does not keep a stale value beside the refusal.
    if (obj != nullptr)
        *obj = nullptr;
    return Steinberg::kNotImplemented;
}
