#include "plugins/trellin/TrellinProcessor.h"

#include "plugins/trellin/TrellinEditor.h"
#include "plugins/trellin/TrellinParameters.h"
#include "shared/platform/Folders.h"
#include "shared/presets/HostState.h"

#include <cmath>
#include <limits>

namespace
{
// Blocks are processed in pieces of at least this many samples, whatever the host announced.
constexpr int minimumPreparedBlock = 512;

// A stored freeze value, or -1 when the state has none that a parameter could take.
float storedNormalised (const juce::ValueTree& tree, const char* property)
{
    const auto text = tree.getProperty (property).toString().trim();
    if (text.isEmpty() || ! text.containsOnly ("0123456789.eE+-"))
        return -1.0f;
    const auto value = text.getDoubleValue();
    return std::isfinite (value) && value >= 0.0 && value <= 1.0 ? (float) value : -1.0f;
}
} // namespace

VornelTrellinAudioProcessor::VornelTrellinAudioProcessor() : EffectProcessor ("Vornel Trellin", "TrellinParams")
{
    createParameters (vornel::trellin::parameterTable(),
                      {
                          { "Input", [this] (float v) { engine.setInput (v); } },
                          { "Feedback", [this] (float v) { engine.setFeedback (v); } },
                          { "Density", [this] (float v) { engine.setDensity (v); } },
                          { "Time", [this] (float v) { engine.setTime (v); } },
                          { "Tone", [this] (float v) { engine.setTone (v); } },
                          { "PitchSemi", [this] (float v) { engine.setPitchSemi (v); } },
                          { "PitchCents", [this] (float v) { engine.setPitchCents (v); } },
                          { "Mix", [this] (float v) { engine.setMix (v); } },
                          { "Bypass", [this] (float v) { engine.setBypass (v); } },
                          { "Freeze", [this] (float v)
                            { engine.setFreeze (v, normalisedValue ("Feedback"), normalisedValue ("Input")); } },
                          { "Output", [this] (float v) { engine.setOutput (v); } },
                          { "TimeMod", [this] (float v) { engine.setTimeMod (v); } },
                          { "Model", [this] (float v) { engine.setModel (v); } },
                          { "Spin", [this] (float v) { engine.setSpin (v); } },
                          { "Expert", [this] (float v) { engine.setExpert (v); } },
                      });

    feedbackParameter = parameters.getParameter ("Feedback");
    inputParameter = parameters.getParameter ("Input");

    finishConstruction();
    freezeWriter.startTimer (20);
}

VornelTrellinAudioProcessor::~VornelTrellinAudioProcessor()
{
    freezeWriter.detach();
}

double VornelTrellinAudioProcessor::tailLengthFor (juce::AudioProcessor::WrapperType wrapper)
{
    // Frozen echoes ring for ever. VST3 counts the tail in 32-bit samples, which a day at 44.1 kHz
    // overflows, so there the tail is reported as infinite.
    if (wrapper == wrapperType_VST3)
        return std::numeric_limits<double>::infinity();
    return 86400.0;
}

juce::File VornelTrellinAudioProcessor::getModelFolder() const
{
    return vornel::folders::productDataFolder (productTitle).getChildFile ("Factory Models");
}

float VornelTrellinAudioProcessor::normalisedValue (const char* id) const
{
    auto* parameter = parameters.getParameter (id);
    return parameter != nullptr ? parameter->getValue() : 0.0f;
}

void VornelTrellinAudioProcessor::prepareEngine (double sampleRate)
{
    connectChannels();
    engine.loadModels (getModelFolder().getFullPathName().toStdString());
    engine.prepare (sampleRate, juce::jmax (getBlockSize(), minimumPreparedBlock));
}

void VornelTrellinAudioProcessor::writeFreezeParameters()
{
    float feedback = 0.0f, input = 0.0f;
    if (! engine.takeParameterWrite (feedback, input))
        return;
    feedbackParameter->setValueNotifyingHost (feedback);
    inputParameter->setValueNotifyingHost (input);
}

//==============================================================================
void VornelTrellinAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    float feedback = 0.0f, input = 0.0f;
    if (! engine.heldParameterValues (feedback, input))
    {
        PluginFrame::getStateInformation (destData);
        return;
    }
    // The values the freeze holds or gives back, though the timer may not have written them yet;
    // a session saved while frozen also keeps the values Freeze will give back.
    auto state = copyState();
    auto setValue = [&state] (const char* id, juce::RangedAudioParameter& parameter, float normalised)
    {
        auto child = state.getChildWithProperty ("id", id);
        if (child.isValid())
            child.setProperty ("value", parameter.convertFrom0to1 (normalised), nullptr);
    };
    setValue ("Feedback", *feedbackParameter, feedback);
    setValue ("Input", *inputParameter, input);
    if (engine.isFrozenOrFreezing())
    {
        state.setProperty (frozenFeedbackProperty, engine.savedFeedback.load(), nullptr);
        state.setProperty (frozenInputProperty, engine.savedInput.load(), nullptr);
    }
    if (auto xml = state.createXml())
        vornel::state::writeStateBlob (*xml, destData);
}

void VornelTrellinAudioProcessor::beginRestore()
{
    engine.beginStateRestore();
}

void VornelTrellinAudioProcessor::endRestore (const juce::ValueTree& restored, bool savedValuesRequired)
{
    const bool freezeOn = parameters.getRawParameterValue ("Freeze")->load() >= 0.5f;
    engine.endStateRestore (freezeOn, feedbackParameter->getValue(), inputParameter->getValue(),
                            storedNormalised (restored, frozenFeedbackProperty),
                            storedNormalised (restored, frozenInputProperty), savedValuesRequired);
}

void VornelTrellinAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // The freeze values are taken out before the state goes in: only a saved session carries
    // them, and presets written later from the live state must not.
    juce::ValueTree freezeValues ("Freeze");
    juce::MemoryBlock stripped;
    if (auto xml = data != nullptr && sizeInBytes > 8 ? vornel::state::readStateBlob (data, sizeInBytes) : nullptr)
    {
        for (auto* property : { frozenFeedbackProperty, frozenInputProperty })
            if (xml->hasAttribute (property))
            {
                freezeValues.setProperty (property, xml->getStringAttribute (property), nullptr);
                xml->removeAttribute (property);
            }
        if (freezeValues.getNumProperties() > 0)
            vornel::state::writeStateBlob (*xml, stripped);
    }

    beginRestore();
    if (stripped.getSize() > 0)
        PluginFrame::setStateInformation (stripped.getData(), (int) stripped.getSize());
    else
        PluginFrame::setStateInformation (data, sizeInBytes);
    // A session comes back as it was saved: frozen only when it was.
    endRestore (freezeValues, true);
    showHeldFreezeValues();
}

void VornelTrellinAudioProcessor::showHeldFreezeValues()
{
    // A restored freeze holds Feedback and Input from its next block on; the parameters show that
    // at once rather than when the timer catches up, so what a host reads and what the next save
    // writes agree. The freeze's own values are no touch that would end it.
    float feedback = 0.0f, input = 0.0f;
    if (! engine.isFrozenOrFreezing() || ! engine.heldParameterValues (feedback, input))
        return;
    if (feedbackParameter->getValue() != feedback)
        feedbackParameter->setValueNotifyingHost (feedback);
    if (inputParameter->getValue() != input)
        inputParameter->setValueNotifyingHost (input);
}

void VornelTrellinAudioProcessor::setPresetState (const juce::ValueTree& newState)
{
    auto tree = newState;
    if (newState.hasProperty (frozenFeedbackProperty) || newState.hasProperty (frozenInputProperty))
    {
        tree = newState.createCopy();
        tree.removeProperty (frozenFeedbackProperty, nullptr);
        tree.removeProperty (frozenInputProperty, nullptr);
    }
    beginRestore();
    PluginFrame::setPresetState (tree);
    endRestore (newState, false);
    showHeldFreezeValues();
}
