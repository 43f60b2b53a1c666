/*
 * Ties the parameters to the delay engine, completes states read from legacy streams and runs the
 * engine on each block. A parameter change reaches the engine through the callback listed under
 * its ID. The editor gets its view through two atomics: syncActive, set by the Sync callback and
 * the constructor, and hostTempo, refreshed in processAudio.
 */
#include "plugins/delay/DelayProcessor.h"

#include "plugins/delay/DelayEditor.h"
#include "plugins/delay/DelayParameters.h"
#include "plugins/delay/engine/SyncDivisions.h"

#include <limits>

VornelDelayAudioProcessor::VornelDelayAudioProcessor() : EffectProcessor ("Vornel Delay", "DelayParams")
{
    // The callbacks capture this and are listed under the IDs of the parameter table. Sync has a
    // second task, keeping syncActive in step with the engine.
    createParameters (vornel::delay::parameterTable(),
                      {
                          { "Time", [this] (float v) { engine.setTime (v); } },
                          { "SyncTIME", [this] (float v) { engine.setSyncTime (v); } },
                          { "Feedback", [this] (float v) { engine.setFeedback (v); } },
                          { "Tone", [this] (float v) { engine.setTone (v); } },
                          { "Spin", [this] (float v) { engine.setSpin (v); } },
                          { "Mix", [this] (float v) { engine.setMix (v); } },
                          { "Sync", [this] (float v)
                            {
                                engine.setSync (v);
                                // The same 0.5 threshold as at the end of the constructor; the two
                                // must stay equal.
                                syncActive.store (v >= 0.5f);
                            } },
                          { "Bypass", [this] (float v) { engine.setBypass (v); } },
                          { "TapeMode", [this] (float v) { engine.setDelayType (DelayEngine::delayTypeForValue (v)); } },
                          { "PingPong", [this] (float v) { engine.setPingPong (v); } },
                      });
    finishConstruction();
    // The editor reads the switch before any callback may have run (no default preset, no prepare yet).
    syncActive.store (parameters.getRawParameterValue ("Sync")->load() >= 0.5f);
}

VornelDelayAudioProcessor::~VornelDelayAudioProcessor() = default;

bool VornelDelayAudioProcessor::readLegacyValues (juce::InputStream& in, juce::ValueTree& state)
{
    // Must come first, as the lines below work on the values it puts into state.
    if (! PluginFrame::readLegacyValues (in, state))
        return false;

    const auto time = state.getChildWithProperty ("id", "Time");
    auto sync = state.getChildWithProperty ("id", "SyncTIME");
    // If either child is missing, the state stays as read and the result is still true. The null
    // undo manager keeps the change out of any undo history.
    if (time.isValid() && sync.isValid())
        sync.setProperty ("value", syncDivisionForLegacyFactor ((float) (double) time.getProperty ("value")), nullptr);
    return true;
}

// At 48 kHz a day is 86400 x 48000 = 4,147,200,000 samples, above the signed 32-bit limit of
// 2,147,483,647.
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
    // Play head, position and tempo may each be absent; the engine then keeps the tempo it has. A
    // new one is set before process, so it already applies to this block.
    if (auto* playHead = getPlayHead())
        if (auto position = playHead->getPosition())
            if (auto bpm = position->getBpm())
                engine.setHostTempo (*bpm);
    // Read back from the engine, so the editor sees the tempo in use even when the host gives
    // none. Relaxed order is enough, as no other data depends on this value.
    hostTempo.store (engine.hostTempo.load (std::memory_order_relaxed), std::memory_order_relaxed);
    engine.process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples());
}
