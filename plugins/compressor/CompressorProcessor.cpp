/*
 * Connects the parameters to the engine. Each callback converts a host value to the engine's unit
 * and exchanges it into an atomic, which the audio code loads when it next needs it.
 */
#include "plugins/compressor/CompressorProcessor.h"

#include "plugins/compressor/CompressorEditor.h"
#include "plugins/compressor/CompressorParameters.h"

VornelCompressorAudioProcessor::VornelCompressorAudioProcessor()
    : EffectProcessor ("Vornel Compressor", "CompressorParams")
{
    // Choke runs downwards: 0 % puts the clipper ceiling 12 dB above threshold plus envelope, 50 %
    // at 3 dB and 100 % at -6 dB. Mix becomes a share from 0 to 1.
    createParameters (vornel::compressor::parameterTable(),
                      {
                          { "Attack", [this] (float v) { engine.attackMs.exchange (v); } },
                          { "Release", [this] (float v) { engine.releaseMs.exchange (v); } },
                          { "Threshold", [this] (float v) { engine.thresholdDb.exchange (v); } },
                          { "Ratio", [this] (float v) { engine.ratioAmount.exchange (v); } },
                          { "Out", [this] (float v) { engine.outDb.exchange (v); } },
                          { "Bypass", [this] (float v) { engine.effectOff.exchange (v == 0.0f); } },
                          { "Choke", [this] (float v) { engine.chokeDb.exchange (v * -0.18f + 12.0f); } },
                          { "Mix", [this] (float v) { engine.mix.exchange (v * 0.01f); } },
                      });
    finishConstruction();
    // The engine's constructor has already prepared it for 44.1 kHz, so a latency of 44 samples is
    // known here.
    setLatencySamples (engine.lookAheadSamples.load());
}

VornelCompressorAudioProcessor::~VornelCompressorAudioProcessor() = default;

void VornelCompressorAudioProcessor::prepareEngine (double sampleRate)
{
    // Must come first, as it works out the look-ahead reported below.
    engine.prepare (sampleRate);
    // The look-ahead delays every path; hosts align the track by it.
    setLatencySamples (engine.lookAheadSamples.load());
}
