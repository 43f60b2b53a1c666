#include "shared/frame/PluginFrame.h"

#include "shared/platform/FileAccess.h"
#include "shared/platform/Folders.h"
#include "shared/presets/HostState.h"

#include <cmath>
#include <limits>

namespace
{
juce::PropertiesFile::Options settingsOptions (const juce::String& productTitle)
{
    juce::PropertiesFile::Options options;
    options.applicationName = productTitle;
    options.filenameSuffix = ".settings";
    options.folderName = vornel::folders::settingsFolder (productTitle).getFullPathName();
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

bool isAbsolutePathText (const juce::String& path)
{
    return path.startsWithChar ('/') || path.startsWithChar ('~');
}

// Legacy streams and their names are small; anything larger is not one.
constexpr juce::int64 maxLegacyStreamBytes = 1 << 20;
constexpr size_t maxLegacyNameBytes = 255;

// A preset name: UTF-8 text without control characters.
bool isPrintableName (const juce::MemoryBlock& name)
{
    const auto* bytes = static_cast<const unsigned char*> (name.getData());
    for (size_t i = 0; i < name.getSize(); ++i)
        if (bytes[i] < 0x20 || bytes[i] == 0x7f)
            return false;
    return vornel::state::isValidUtf8 (static_cast<const char*> (name.getData()), name.getSize());
}
} // namespace

PluginFrame::PluginFrame (const juce::String& title, const juce::String& type)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), false)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), false)),
      productTitle (title),
      stateType (type),
      parameters (*this, nullptr)
{
    // The tree's timer would walk its parameter table on the message thread while this thread
    // adds to it (hosts construct on their own threads); it starts once the table is complete.
    parameterTreeTimer().stopTimer();

    for (auto& slot : midiLearnControllers)
        slot.store (midiLearnNone, std::memory_order_relaxed);

    applicationProperties.setStorageParameters (settingsOptions (productTitle));
}

PluginFrame::~PluginFrame()
{
    // Destroying the tree while its timer may fire on the message thread would let the timer walk
    // a table being freed.
    parameterTreeTimer().stopTimer();

    if (midiMapChanged.load())
    {
        if (auto* userSettings = applicationProperties.getUserSettings())
        {
            for (int i = 0; i < numMidiLearnSlots; ++i)
            {
                auto controller = midiLearnControllers[(size_t) i].load (std::memory_order_relaxed);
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
    return attributes.withValueFromStringFunction (std::move (textToValue));
}
} // namespace

void PluginFrame::createParameter (const juce::String& id, const juce::String& name, const juce::String& label,
                                   juce::NormalisableRange<float> range,
                                   std::function<juce::String (float, int)> valueToText, float defaultValue,
                                   std::function<float (const juce::String&)> textToValue,
                                   ParameterCallback callback)
{
    const auto attributes = floatAttributes (label, std::move (valueToText),
                                             finiteTextToValue (std::move (textToValue), defaultValue));
    addFloatParameter (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID (id, 1), name, range,
                                                                    defaultValue, attributes),
                       std::move (callback));
}

void PluginFrame::createSteppedParameter (const juce::String& id, const juce::String& name, const juce::String& label,
                                          juce::NormalisableRange<float> range,
                                          std::function<juce::String (float, int)> valueToText, float defaultValue,
                                          std::function<float (const juce::String&)> textToValue,
                                          ParameterCallback callback)
{
    jassert (range.interval > 0.0f);
    const auto attributes = floatAttributes (label, std::move (valueToText),
                                             finiteTextToValue (std::move (textToValue), defaultValue));
    addFloatParameter (std::make_unique<SteppedParameter<juce::AudioParameterFloat>> (juce::ParameterID (id, 1), name,
                                                                                      range, defaultValue, attributes),
                       std::move (callback));
}

class PluginFrame::TriggerHold
{
public:
    explicit TriggerHold (PluginFrame& f) : frame (f) { ++frame.triggerHolds; }
    ~TriggerHold() { --frame.triggerHolds; }

private:
    PluginFrame& frame;
    JUCE_DECLARE_NON_COPYABLE (TriggerHold)
};

void PluginFrame::createSwitchParameter (const juce::String& id, const juce::String& name, const juce::String& label,
                                         juce::NormalisableRange<float> range,
                                         std::function<juce::String (float, int)> valueToText,
                                         std::function<float (const juce::String&)> textToValue,
                                         ParameterCallback callback)
{
    const auto attributes = floatAttributes (label, std::move (valueToText),
                                             finiteTextToValue (std::move (textToValue), 0.0f));
    // A switch on a continuous range (one that acts where it crosses the middle) stays continuous.
    if (range.interval > 0.0f)
        addFloatParameter (std::make_unique<SteppedParameter<MetaParameter<juce::AudioParameterFloat>>> (
                               juce::ParameterID (id, 1), name, range, 0.0f, attributes),
                           std::move (callback));
    else
        addFloatParameter (std::make_unique<MetaParameter<juce::AudioParameterFloat>> (juce::ParameterID (id, 1), name,
                                                                                       range, 0.0f, attributes),
                           std::move (callback));
}

void PluginFrame::createTriggerParameter (const juce::String& id, const juce::String& name, const juce::String& label,
                                          ParameterCallback onRisingEdge)
{
    jassert (onRisingEdge != nullptr);
    auto attributes = juce::AudioParameterFloatAttributes()
                          .withLabel (label)
                          .withValueFromStringFunction (finiteTextToValue ({}, 0.0f));
    auto wasHigh = std::make_shared<std::atomic<bool>> (false);

    addFloatParameter (std::make_unique<SteppedParameter<MetaParameter<juce::AudioParameterFloat>>> (
                           juce::ParameterID (id, 1), name, juce::NormalisableRange<float> (0.0f, 1.0f, 1.0f), 0.0f,
                           attributes),
                       [this, wasHigh, callback = std::move (onRisingEdge)] (float value)
                       {
                           const bool high = value >= 0.5f;
                           const bool wasHighBefore = wasHigh->exchange (high);
                           if (high && ! wasHighBefore && triggerHolds.load() == 0)
                               callback (1.0f);
                       });
}

std::function<float (const juce::String&)> PluginFrame::finiteTextToValue (std::function<float (const juce::String&)> textToValue,
                                                                          float defaultValue)
{
    if (! textToValue)
        textToValue = [] (const juce::String& text) { return text.getFloatValue(); }; // JUCE's own reading
    return [textToValue, defaultValue] (const juce::String& text)
    {
        const float value = textToValue (text);
        return std::isfinite (value) ? value : defaultValue;
    };
}

void PluginFrame::addFloatParameter (std::unique_ptr<juce::AudioParameterFloat> created, ParameterCallback callback)
{
    jassert (callback != nullptr);
    const auto id = created->getParameterID();
    const auto label = created->getLabel();
    auto* parameter = parameters.createAndAddParameter (std::move (created));

    const float defaultPlain = parameter->convertFrom0to1 (parameter->getDefaultValue());
    ParamChangeCallback::Ptr listener (new ParamChangeCallback (std::move (callback),
                                                                parameters.getRawParameterValue (id), defaultPlain));
    paramChangeCallbacks.push_back (listener);
    parameters.addParameterListener (id, listener.get());

    if (label != "Bool")
    {
        jassert (numMidiLearnSlots < maxMidiLearnSlots);
        midiLearnIds.push_back (id);
        midiLearnParameters[(size_t) numMidiLearnSlots] = parameter;
        midiLearnControllers[(size_t) numMidiLearnSlots].store (midiLearnNone, std::memory_order_relaxed);
        ++numMidiLearnSlots;
    }
}

void PluginFrame::finishConstruction()
{
    readMidiLearnMap();
    parameters.state = juce::ValueTree (juce::Identifier (stateType));
    settings = &applicationProperties;
    applyDefaultPreset();
    pendingPresetPath = {};
    parameterTreeTimer().startTimerHz (10);
}

void PluginFrame::readMidiLearnMap()
{
    auto* userSettings = applicationProperties.getUserSettings();
    // A damaged file keeps the slots that could be read; it is no first run.
    const bool firstRun = userSettings->getIntValue ("initialized", 0) != 1
                          && ! userSettings->containsKey (SettingsFile::damagedFileKey);
    if (firstRun)
    {
        userSettings->setValue ("initialized", 1);
        midiMapChanged = true;
        return;
    }
    userSettings->setValue ("initialized", 1);
    for (int i = 0; i < numMidiLearnSlots; ++i)
        midiLearnControllers[(size_t) i].store (userSettings->getIntValue (juce::String (i), midiLearnNone),
                                                std::memory_order_relaxed);
}

juce::Timer& PluginFrame::parameterTreeTimer()
{
    // JUCE keeps the tree's timer a private base; a C-style cast is the one conversion to it.
    return *(juce::Timer*) &parameters;
}

void PluginFrame::applyDefaultPreset()
{
    const auto stored = applicationProperties.getUserSettings()->getValue ("defaultPreset", {});
    const auto path = isAbsolutePathText (stored)
                          ? juce::File (stored)
                          : vornel::folders::factoryPresetFolder (productTitle).getChildFile ("New Sound.xml");

    if (auto xml = vornel::state::parseXmlFileSafely (path))
    {
        // Another plug-in's state would later make this one's session unreadable.
        if (! xml->getTagName().equalsIgnoreCase (stateType))
            return;
        const auto tree = vornel::state::treeFromXml (*xml);
        if (tree.isValid())
        {
            setPresetState (tree);
            setCurrentPresetPath (path);
        }
        return;
    }

    // A legacy preset chosen as the default.
    if (path.hasFileExtension (".vqx") && loadLegacyPreset (path))
        setCurrentPresetPath (path);
}

//==============================================================================
void PluginFrame::prepareToPlay (double sampleRate, int)
{
    const TriggerHold hold (*this);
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
    for (auto& callback : paramChangeCallbacks)
        callback->parameterChanged ({}, callback->rawValue->load());
}

void PluginFrame::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    juce::ScopedNoDenormals noDenormals;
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
    return isMonoStereoOrOff (layouts.getMainInputChannelSet()) && isMonoStereoOrOff (layouts.getMainOutputChannelSet());
}

//==============================================================================
void PluginFrame::handleMidiLearn (const juce::MidiBuffer& midiMessages)
{
    if (numMidiLearnSlots == 0)
        return;

    for (const auto metadata : midiMessages)
    {
        if (metadata.numBytes < 3 || (metadata.data[0] & 0xf0) != 0xb0)
            continue;

        const int controller = metadata.data[1];
        const float value = (float) metadata.data[2] / 127.0f;

        for (int i = 0; i < numMidiLearnSlots; ++i)
        {
            auto& slot = midiLearnControllers[(size_t) i];
            int current = slot.load (std::memory_order_relaxed);
            if (current == midiLearnLearning)
            {
                slot.store (controller, std::memory_order_relaxed);
                midiMapChanged = true;
                current = controller;
            }
            if (current == controller)
                midiLearnParameters[(size_t) i]->setValueNotifyingHost (value);
        }
    }
}

int PluginFrame::getMidiLearnSlot (const juce::String& parameterId) const
{
    for (size_t i = 0; i < midiLearnIds.size(); ++i)
        if (midiLearnIds[i] == parameterId)
            return (int) i;
    return -1;
}

void PluginFrame::setMidiLearnSlot (int slot, int controller)
{
    if (slot < 0 || slot >= numMidiLearnSlots)
        return;
    midiLearnControllers[(size_t) slot].store (controller, std::memory_order_relaxed);
    midiMapChanged = true;
}

//==============================================================================
double PluginFrame::sanitisedValue (const juce::String& parameterId, double stored) const
{
    auto* param = parameters.getParameter (parameterId);
    if (! std::isfinite (stored))
        return param != nullptr ? (double) param->convertFrom0to1 (param->getDefaultValue()) : 0.0;

    const auto isSubnormal = [] (float x) { return std::fpclassify (x) == FP_SUBNORMAL; };
    const auto value = (float) stored;
    if (param != nullptr && (isSubnormal (value) || isSubnormal (param->convertTo0to1 (value))))
        return (double) param->convertFrom0to1 (0.0f);
    return stored;
}

namespace
{
// JUCE's number reader adds up an exponent's digits in an int, which overflows on a long one
// ("1e-1815063476562"); such a number is 0 or infinite anyway, so it is read here instead.
// Anything else goes to JUCE's reader as before.
bool readOverlongExponent (const juce::String& text, double& value)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    bool mantissaIsZero = true, anyDigit = false;
    for (; p.isDigit() || *p == '.'; ++p)
        if (p.isDigit())
        {
            anyDigit = true;
            mantissaIsZero = mantissaIsZero && *p == '0';
        }
    if (! anyDigit || (*p != 'e' && *p != 'E'))
        return false;
    ++p;
    const bool negativeExponent = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    while (*p == '0')
        ++p;
    int digits = 0;
    for (; p.isDigit(); ++p)
        ++digits;
    if (digits <= 6)
        return false;
    value = mantissaIsZero || negativeExponent ? 0.0 : std::numeric_limits<double>::infinity();
    if (negative)
        value = -value;
    return true;
}
} // namespace

void PluginFrame::sanitiseValues (juce::ValueTree& tree) const
{
    for (auto child : tree)
    {
        // JUCE's parameter tree takes a value from any child with the parameter's id, not only "PARAM".
        if (! child.hasProperty ("value"))
            continue;
        const auto stored = child.getProperty ("value");
        double value = 0.0;
        if (stored.isString() && readOverlongExponent (stored.toString(), value))
        {
            child.removeProperty ("value", nullptr);
            child.setProperty ("value", value, nullptr);
        }
        value = child.getProperty ("value");
        const double sanitised = sanitisedValue (child.getProperty ("id").toString(), value);
        if (sanitised != value || ! std::isfinite (value))
        {
            // Removed first: the tree's own comparison takes 1e-39 for 0 and would keep it.
            child.removeProperty ("value", nullptr);
            child.setProperty ("value", sanitised, nullptr);
        }
    }
}

namespace
{
// A value that a parameter holds exactly as given: its normalised form gives it back.
float roundTripFixedPoint (const juce::RangedAudioParameter& param, float value)
{
    for (int step = 0; step < 8; ++step)
    {
        const float back = param.convertFrom0to1 (param.convertTo0to1 (value));
        if (back == value || ! std::isfinite (back))
            break;
        value = back;
    }
    return value;
}
} // namespace

void PluginFrame::installState (const juce::ValueTree& tree)
{
    const TriggerHold hold (*this);
    parameters.replaceState (tree);

    // A value the parameter cannot take as given (off its grid, out of range, or one it already
    // holds within float precision) stays in the tree until the parameter next moves, so the
    // first save after a restore could differ from the second. Near zero the tree's own
    // comparison cannot even see the difference (4e-38 "equals" 0), so the settled values go in
    // as a second tree; its values are the held ones, so no parameter moves again. On a curved
    // range the held value need not come back from its own normalised form (one ulp off), so
    // the value that does is taken: restoring the saved state then moves nothing.
    auto settled = parameters.state.createCopy();
    bool changed = false;
    for (auto* p : getParameters())
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (param == nullptr)
            continue;
        auto child = settled.getChildWithProperty ("id", param->paramID);
        auto* held = parameters.getRawParameterValue (param->paramID);
        if (! child.isValid() || held == nullptr)
            continue;
        const float value = roundTripFixedPoint (*param, held->load());
        const auto* stored = child.getPropertyPointer ("value");
        if (stored == nullptr || (float) static_cast<double> (*stored) != value)
        {
            child.removeProperty ("value", nullptr);
            child.setProperty ("value", value, nullptr);
            changed = true;
        }
    }
    if (changed)
        parameters.replaceState (settled);
}

void PluginFrame::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ValueTree state;
    {
        const juce::ScopedLock lock (stateLock);
        state = parameters.copyState();
    }
    if (auto xml = state.createXml())
        vornel::state::writeStateBlob (*xml, destData);
}

void PluginFrame::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    if (sizeInBytes >= 4
        && static_cast<juce::int32> (juce::ByteOrder::littleEndianInt (data)) == vornel::state::legacyPresetMagic)
    {
        const juce::ScopedLock lock (stateLock);
        juce::MemoryInputStream stream (data, (size_t) sizeInBytes, false);
        auto tree = parameters.copyState();
        if (! readPresetStream (stream, tree))
            return;
        tree.setProperty ("presetName", pendingPresetPath, nullptr);
        installState (tree);
        setCurrentPresetPath (juce::File (pendingPresetPath));
    }
    else
    {
        auto xml = vornel::state::readStateBlob (data, sizeInBytes);
        if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (stateType))
            return;
        auto tree = vornel::state::treeFromXml (*xml);
        if (! tree.isValid())
            return;
        sanitiseValues (tree);

        const juce::ScopedLock lock (stateLock);
        installState (tree);
        const auto presetName = tree.getProperty ("presetName").toString();
        setCurrentPresetPath (isAbsolutePathText (presetName)
                                  ? juce::File (juce::File::createLegalPathName (presetName))
                                  : juce::File());
    }

    notifyPresetManagerOfCurrentPreset();
    hostStateRestored();
}

juce::ValueTree PluginFrame::getPresetState()
{
    const juce::ScopedLock lock (stateLock);
    return parameters.state;
}

juce::ValueTree PluginFrame::copyState()
{
    const juce::ScopedLock lock (stateLock);
    return parameters.copyState();
}

void PluginFrame::setPresetName (const juce::String& name)
{
    const juce::ScopedLock lock (stateLock);
    parameters.state.setProperty ("presetName", name, nullptr);
}

void PluginFrame::setPresetState (const juce::ValueTree& newState)
{
    const juce::ScopedLock lock (stateLock);
    const TriggerHold hold (*this);
    if (newState != parameters.state)
    {
        auto tree = newState;
        sanitiseValues (tree);
        installState (tree);
    }
    runAllParameterCallbacks();
}

bool PluginFrame::loadLegacyPreset (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! vornel::files::readRegularFile (file, maxLegacyStreamBytes, bytes))
        return false;
    juce::MemoryInputStream stream (bytes, false);

    const juce::ScopedLock lock (stateLock);
    auto tree = parameters.copyState();
    if (! readPresetStream (stream, tree))
        return false;
    tree.setProperty ("presetName", file.getFullPathName(), nullptr);
    setPresetState (tree);
    return true;
}

bool PluginFrame::readPresetStream (juce::InputStream& stream, juce::ValueTree& state)
{
    const auto total = stream.getTotalLength();
    if (total <= 0 || total > maxLegacyStreamBytes)
        return false;

    juce::MemoryBlock bytes;
    stream.readIntoMemoryBlock (bytes, (ssize_t) total);
    juce::MemoryInputStream in (bytes, false);

    if (in.readInt() == vornel::state::legacyPresetMagic)
        in.readInt(); // version, not used
    else
        in.setPosition (0);

    // A string of the header with its 0 byte; false when the stream ends first or the text is
    // longer than any name.
    auto readZeroTerminated = [&in] (juce::MemoryBlock& text)
    {
        juce::MemoryOutputStream out (text, false);
        while (! in.isExhausted() && out.getDataSize() <= maxLegacyNameBytes)
        {
            const char c = in.readByte();
            if (c == 0)
                return true;
            out.writeByte (c);
        }
        return false;
    };
    juce::MemoryBlock first, name;
    if (! readZeroTerminated (first) || ! readZeroTerminated (name) || ! isPrintableName (name))
        return false;

    // Exactly the reserved int and the values: anything else is not this product's stream.
    if (in.getNumBytesRemaining() != 4 + 4 * (juce::int64) legacyParameterIds.size())
        return false;
    in.readInt(); // reserved

    if (! readLegacyValues (in, state) || ! in.isExhausted())
        return false;

    // The name becomes a file path: it must not climb folders or hold illegal characters.
    pendingPresetPath = "/" + juce::File::createLegalFileName (juce::String::fromUTF8 (static_cast<const char*> (name.getData()),
                                                                                       (int) name.getSize()));
    return true;
}

bool PluginFrame::readLegacyValues (juce::InputStream& in, juce::ValueTree& state)
{
    // A short stream would leave every missing value at 0: refused.
    if (in.getNumBytesRemaining() < 4 * (juce::int64) legacyParameterIds.size())
        return false;

    // Garbage (zeros left by a power cut, another file's bytes) shows as values no parameter takes.
    std::vector<float> values;
    for (const auto& id : legacyParameterIds)
    {
        const float value = in.readFloat();
        auto* param = parameters.getParameter (id);
        if (! std::isfinite (value)
            || (param != nullptr && (value < param->getNormalisableRange().start || value > param->getNormalisableRange().end)))
            return false;
        values.push_back (value);
    }

    for (size_t i = 0; i < values.size(); ++i)
    {
        const auto& id = legacyParameterIds[i];
        auto child = state.getChildWithProperty ("id", id);
        if (child.isValid())
        {
            child.removeProperty ("value", nullptr); // so that a tiny value does not "equal" the old one
            child.setProperty ("value", sanitisedValue (id, (double) values[i]), nullptr);
        }
    }
    return true;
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
    return handleVstManufacturerSpecific (index, value, ptr, opt);
}

Steinberg::uint32 PLUGIN_API PluginFrame::addRef()
{
    return ++nksReferenceCount;
}

Steinberg::uint32 PLUGIN_API PluginFrame::release()
{
    const auto count = --nksReferenceCount;
    if (count == 0)
        delete this;
    return count;
}

Steinberg::tresult PLUGIN_API PluginFrame::queryInterface (const Steinberg::TUID, void** obj)
{
    if (obj != nullptr)
        *obj = nullptr;
    return Steinberg::kNotImplemented;
}
