#include "plugins/phaser/PhaserProcessor.h"

#include "plugins/phaser/PhaserEditor.h"

#include "shared/presets/ParameterText.h"

VornelPhaserAudioProcessor::VornelPhaserAudioProcessor() : EffectProcessor ("Vornel Phaser", "PhaserParams")
{
    using vornel::cubeRootRange;
    using vornel::onOffText;
    using vornel::threeDecimalText;
    auto steps = [] (float start, float end, float interval) { return juce::NormalisableRange<float> (start, end, interval); };

    createParameter ("Rate", "Rate", "Hz", cubeRootRange (0.0f, 6.66f), threeDecimalText, 0.777f, {},
                     [this] (float v) { engine.rate.exchange (v); });
    createParameter ("Phase", "Phase", "", steps (-0.5f, 0.5f, 0.01f), {}, 0.07f, {},
                     [this] (float v) { engine.phase.exchange (v); });
    createParameter ("Center", "Center", "", steps (24.0f, 120.0f, 1.0f), {}, 72.0f, {},
                     [this] (float v) { engine.center.exchange (v); });
    createParameter ("Depth", "Depth", "", steps (0.0f, 48.0f, 1.0f), {}, 24.0f, {},
                     [this] (float v) { engine.depth.exchange (v); });
    createParameter ("Tone", "Tone", "", steps (0.0f, 1.0f, 0.01f), {}, 0.33f, {},
                     [this] (float v) { engine.tone.exchange (v); });
    createSteppedParameter ("Bypass", "Effect", " ", steps (0.0f, 1.0f, 1.0f), onOffText, 1.0f, {},
                     [this] (float v) { engine.bypassed.exchange (v == 0.0f); });
    createParameter ("Bass", "Bass", "dB", steps (-12.0f, 12.0f, 0.01f), {}, 0.0f, {},
                     [this] (float v) { engine.bassDb.exchange (v); });
    createParameter ("Treble", "Treble", "dB", steps (-12.0f, 12.0f, 0.01f), {}, 0.0f, {},
                     [this] (float v) { engine.trebleDb.exchange (v); });

    legacyParameterIds = { "Rate", "Phase", "Center", "Depth", "Tone", "Bypass", "Bass", "Treble" };

    finishConstruction();
}

VornelPhaserAudioProcessor::~VornelPhaserAudioProcessor() = default;
