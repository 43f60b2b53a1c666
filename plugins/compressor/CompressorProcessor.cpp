#include "plugins/compressor/CompressorProcessor.h"

#include "plugins/compressor/CompressorEditor.h"
#include "plugins/compressor/CompressorParameters.h"
#include "shared/presets/ParameterText.h"

VornelCompressorAudioProcessor::VornelCompressorAudioProcessor()
    : EffectProcessor ("Vornel Compressor", "CompressorParams")
{
    using namespace vornel::compressor;
    using vornel::cubeRootRange;
    using vornel::onOffText;
    using vornel::twoDecimalText;
    auto steps = [] (float start, float end, float interval) { return juce::NormalisableRange<float> (start, end, interval); };

    createParameter ("Attack", "Attack", "ms", cubeRootRange (0.0f, 10.0f), twoDecimalText, 1.0f, {},
                     [this] (float v) { engine.attackMs.exchange (v); });
    createParameter ("Release", "Release", "ms", cubeRootRange (10.0f, 1000.0f), oneDecimalText, 100.0f, {},
                     [this] (float v) { engine.releaseMs.exchange (v); });
    createParameter ("Threshold", "Threshold", "dB", steps (-60.0f, 0.0f, 0.5f), {}, -30.0f, {},
                     [this] (float v) { engine.thresholdDb.exchange (v); });
    createParameter ("Ratio", "Ratio", " ", squareRange (0.0f, 1.0f), ratioText, 0.5f, ratioFromText,
                     [this] (float v) { engine.ratioAmount.exchange (v); });
    createParameter ("Out", "Out", "dB", steps (-24.0f, 24.0f, 0.1f), {}, 0.0f, {},
                     [this] (float v) { engine.outDb.exchange (v); });
    createSteppedParameter ("Bypass", "Effect", " ", steps (0.0f, 1.0f, 1.0f), onOffText, 1.0f, {},
                            [this] (float v) { engine.effectOff.exchange (v == 0.0f); });
    createParameter ("Choke", "Choke", "%", steps (0.0f, 100.0f, 1.0f), {}, 50.0f, {},
                     [this] (float v) { engine.chokeDb.exchange (v * -0.18f + 12.0f); });
    createParameter ("Mix", "Mix", "%", steps (0.0f, 100.0f, 1.0f), {}, 100.0f, {},
                     [this] (float v) { engine.mix.exchange (v * 0.01f); });

    legacyParameterIds = { "Attack", "Release", "Threshold", "Ratio", "Out", "Bypass", "Choke", "Mix" };

    finishConstruction();
    setLatencySamples (engine.lookAheadSamples.load());
}

VornelCompressorAudioProcessor::~VornelCompressorAudioProcessor() = default;

void VornelCompressorAudioProcessor::prepareEngine (double sampleRate)
{
    engine.prepare (sampleRate);
    // The look-ahead delays every path; hosts align the track by it.
    setLatencySamples (engine.lookAheadSamples.load());
}
