#include "plugins/crusher/CrusherProcessor.h"

#include "plugins/crusher/CrusherEditor.h"
#include "shared/presets/ParameterText.h"

VornelCrusherAudioProcessor::VornelCrusherAudioProcessor()
    : EffectProcessor ("Vornel Crusher", "CrusherParams")
{
    using namespace vornel;
    auto steps = [] (float start, float end, float interval) { return juce::NormalisableRange<float> (start, end, interval); };

    createParameter ("Bias", "BIAS", "", cubeRootRange (0.0f, 1.0f), threeDecimalText, 0.0f, {},
                     [this] (float v) { engine.bias.exchange (v); });
    createParameter ("Bits", "Bits", " ", steps (1.0f, 16.0f, 1.0f), {}, 16.0f, {},
                     [this] (float v) { engine.bits.exchange (v); });
    createParameter ("Dither", "Dither", " ", steps (0.0f, 1.0f, 0.01f), {}, 0.0f, {},
                     [this] (float v) { engine.dither.exchange (v); });
    createParameter ("InputFilter", "Filter In", " ", steps (-60.0f, 60.0f, 1.0f), {}, 0.0f, {},
                     [this] (float v) { engine.inputFilterShift.exchange (v); });
    createParameter ("OutputFilter", "Filter Out", " ", steps (-60.0f, 60.0f, 1.0f), {}, 0.0f, {},
                     [this] (float v) { engine.outputFilterShift.exchange (v); });
    createParameter ("Rate", "Sample Rate", "Hz", fourthRootRange (44.1f, 44100.0f), integerText, 44100.0f, {},
                     [this] (float v) { engine.rate.exchange (v); });
    createParameter ("Mix", "Mix", "%", steps (0.0f, 100.0f, 1.0f), {}, 100.0f, {},
                     [this] (float v) { engine.mix.exchange (v * 0.01f); });
    createSteppedParameter ("Bypass", "Effect", " ", steps (0.0f, 1.0f, 1.0f), onOffText, 1.0f, {},
                     [this] (float v) { engine.bypassed.exchange (v == 0.0f); });
    createSteppedParameter ("ULaw", "ULaw", " ", steps (0.0f, 1.0f, 1.0f), onOffText, 0.0f, {},
                     [this] (float v) { engine.setMuLaw (v != 0.0f); });

    // Older presets predate "ULaw": it keeps its value when one loads.
    legacyParameterIds = { "Bias", "Bits", "Dither", "InputFilter", "OutputFilter", "Rate", "Mix", "Bypass" };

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
