#include "plugins/delay/DelayProcessor.h"

#include "plugins/delay/DelayEditor.h"
#include "plugins/delay/DelayParameters.h"
#include "plugins/delay/engine/SyncDivisions.h"
#include "shared/presets/ParameterText.h"

#include <limits>

VornelDelayAudioProcessor::VornelDelayAudioProcessor() : EffectProcessor ("Vornel Delay", "DelayParams")
{
    using namespace vornel::delay;
    using vornel::integerText;
    using vornel::onOffText;
    auto steps = [] (float start, float end, float interval) { return juce::NormalisableRange<float> (start, end, interval); };

    createParameter ("Time", "Time", "ms", squareRootRange (10.0f, 4000.0f), integerText, 500.0f, {},
                     [this] (float v) { engine.setTime (v); });
    createSteppedParameter ("SyncTIME", "SyncTime", " ", steps (0.0f, (float) kLastSyncDivision, 1.0f), syncDivisionText,
                            (float) kDefaultSyncDivision, {}, [this] (float v) { engine.setSyncTime (v); });
    createParameter ("Feedback", "Feedback", "%", steps (0.0f, 127.0f, 1.0f), {}, 56.0f, {},
                     [this] (float v) { engine.setFeedback (v); });
    createParameter ("Tone", "Tone", " ", steps (0.0f, 127.0f, 1.0f), {}, 64.0f, {},
                     [this] (float v) { engine.setTone (v); });
    createParameter ("Spin", "Spin", "%", steps (0.0f, 100.0f, 1.0f), {}, 0.0f, {},
                     [this] (float v) { engine.setSpin (v); });
    createParameter ("Mix", "Mix", "%", steps (0.0f, 100.0f, 1.0f), {}, 50.0f, {},
                     [this] (float v) { engine.setMix (v); });
    addFloatParameter (std::make_unique<SteppedParameter<MetaParameter<juce::AudioParameterFloat>>> (
                           juce::ParameterID ("Sync", 1), "Sync", steps (0.0f, 1.0f, 1.0f), 1.0f,
                           juce::AudioParameterFloatAttributes()
                               .withLabel (" ")
                               .withStringFromValueFunction (onOffText)
                               .withValueFromStringFunction (finiteTextToValue ({}, 1.0f))),
                       [this] (float v)
                       {
                           engine.setSync (v);
                           syncActive.store (v >= 0.5f);
                       });
    createSteppedParameter ("Bypass", "Effect", " ", steps (0.0f, 1.0f, 1.0f), onOffText, 1.0f, {},
                            [this] (float v) { engine.setBypass (v); });
    createSteppedParameter ("TapeMode", "Delay Type", " ", steps (0.0f, 6.0f, 1.0f), delayTypeText, 0.0f, {},
                            [this] (float v) { engine.setDelayType (DelayEngine::delayTypeForValue (v)); });
    createParameter ("PingPong", "PingPong", " ", steps (-1.0f, 1.0f, 0.02f), {}, 0.0f, {},
                     [this] (float v) { engine.setPingPong (v); });

    // Old presets have no SyncTIME float: it is derived from the Time float.
    legacyParameterIds = { "Time", "Feedback", "Tone", "Spin", "Mix", "Sync", "Bypass", "TapeMode", "PingPong" };

    finishConstruction();
    // The editor reads the switch before any callback may have run (no default preset, no prepare yet).
    syncActive.store (parameters.getRawParameterValue ("Sync")->load() >= 0.5f);
}

VornelDelayAudioProcessor::~VornelDelayAudioProcessor() = default;

bool VornelDelayAudioProcessor::readLegacyValues (juce::InputStream& in, juce::ValueTree& state)
{
    if (! PluginFrame::readLegacyValues (in, state))
        return false;

    const auto time = state.getChildWithProperty ("id", "Time");
    auto sync = state.getChildWithProperty ("id", "SyncTIME");
    if (time.isValid() && sync.isValid())
        sync.setProperty ("value", syncDivisionForLegacyFactor ((float) (double) time.getProperty ("value")), nullptr);
    return true;
}

double VornelDelayAudioProcessor::tailLengthFor (juce::AudioProcessor::WrapperType wrapper)
{
    // The echoes may ring for ever. VST3 counts the tail in 32-bit samples, which a day at any
    // rate above 24.8 kHz overflows, so there the tail is reported as infinite.
    if (wrapper == wrapperType_VST3)
        return std::numeric_limits<double>::infinity();
    return 86400.0;
}

void VornelDelayAudioProcessor::processAudio (juce::AudioBuffer<float>& buffer)
{
    if (auto* playHead = getPlayHead())
        if (auto position = playHead->getPosition())
            if (auto bpm = position->getBpm())
                engine.setHostTempo (*bpm);
    hostTempo.store (engine.hostTempo.load (std::memory_order_relaxed), std::memory_order_relaxed);
    engine.process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples());
}
