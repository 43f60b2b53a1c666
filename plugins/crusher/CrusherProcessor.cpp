/*
 * Connects the crusher's parameters to its engine. Each callback stores a plain parameter value in
 * the engine's atomics, converted where the engine works in another unit, and the audio thread
 * picks it up when it processes a block. The engine's fixed dry delay is reported to the host as
 * latency.
 */
#include "plugins/crusher/CrusherProcessor.h"

#include "plugins/crusher/CrusherEditor.h"
#include "plugins/crusher/CrusherParameters.h"

VornelCrusherAudioProcessor::VornelCrusherAudioProcessor()
    : EffectProcessor ("Vornel Crusher", "CrusherParams")
{
    // The IDs must match the table's rows. Mix arrives as 0 to 100 and is stored as a share (35
    // becomes 0.35); "Bypass" is shown as "Effect", so 0 means bypassed and 1 means on.
    createParameters (vornel::crusher::parameterTable(),
                      {
                          { "Bias", [this] (float v) { engine.bias.exchange (v); } },
                          { "Bits", [this] (float v) { engine.bits.exchange (v); } },
                          { "Dither", [this] (float v) { engine.dither.exchange (v); } },
                          { "InputFilter", [this] (float v) { engine.inputFilterShift.exchange (v); } },
                          { "OutputFilter", [this] (float v) { engine.outputFilterShift.exchange (v); } },
                          { "Rate", [this] (float v) { engine.rate.exchange (v); } },
                          { "Mix", [this] (float v) { engine.mix.exchange (v * 0.01f); } },
                          { "Bypass", [this] (float v) { engine.bypassed.exchange (v == 0.0f); } },
                          { "ULaw", [this] (float v) { engine.setMuLaw (v != 0.0f); } },
                      });
    finishConstruction();
    setLatencySamples (vornel::crusher::CrusherEngine::dryDelaySamples);
}

VornelCrusherAudioProcessor::~VornelCrusherAudioProcessor() = default;

void VornelCrusherAudioProcessor::prepareEngine (double sampleRate)
{
    engine.prepare (sampleRate);
    // The dry path and the bypassed signal are late by a fixed number of samples at every rate;
    // hosts align the track by it.
    setLatencySamples (vornel::crusher::CrusherEngine::dryDelaySamples);
}
