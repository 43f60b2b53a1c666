#include "plugins/chorus/ChorusProcessor.h"

#include "plugins/chorus/ChorusEditor.h"

#include "shared/presets/ParameterText.h"

VornelChorusAudioProcessor::VornelChorusAudioProcessor() : EffectProcessor ("Vornel Chorus", "ChorusParams")
{
    using vornel::cubeRootRange;
    using vornel::onOffText;
    using vornel::twoDecimalText;
    const juce::NormalisableRange<float> percent (0.0f, 100.0f, 1.0f);
    const juce::NormalisableRange<float> signedPercent (-100.0f, 100.0f, 1.0f);
    const juce::NormalisableRange<float> onOff (0.0f, 1.0f, 1.0f);

    createParameter ("Time", "Time", "ms", cubeRootRange (0.0f, 25.0f), twoDecimalText, 2.96f, {},
                     [this] (float v) { engine.timeMs.store (v); });
    createParameter ("Rate", "Rate", "Hz", cubeRootRange (0.0f, 10.0f), twoDecimalText, 0.41f, {},
                     [this] (float v) { engine.rateHz.store (v); });
    createParameter ("Depth", "Depth", "%", percent, {}, 60.0f, {},
                     [this] (float v) { engine.depth.store (v * 0.01f); });
    createParameter ("Feedback", "Feedback", "%", signedPercent, {}, 0.0f, {},
                     [this] (float v) { engine.feedback.store (v * 0.01f); });
    createParameter ("Mix", "Mix", "%", percent, {}, 50.0f, {},
                     [this] (float v) { engine.mix.store (v * 0.01f); });
    createSteppedParameter ("Stereo", "Stereo", " ", onOff, onOffText, 1.0f, {},
                            [this] (float v) { engine.stereo.store (v != 0.0f); });
    createSteppedParameter ("Bypass", "Effect", " ", onOff, onOffText, 1.0f, {},
                            [this] (float v) { engine.effectOff.store (v == 0.0f); });

    // Bypass comes before Stereo in old presets.
    legacyParameterIds = { "Time", "Rate", "Depth", "Feedback", "Mix", "Bypass", "Stereo" };

    finishConstruction();
}

VornelChorusAudioProcessor::~VornelChorusAudioProcessor() = default;
