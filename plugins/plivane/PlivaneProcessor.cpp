#include "plugins/plivane/PlivaneProcessor.h"

#include "plugins/plivane/PlivaneEditor.h"
#include "plugins/plivane/PlivaneParameters.h"
#include "shared/presets/ParameterText.h"

VornelPlivaneAudioProcessor::VornelPlivaneAudioProcessor() : EffectProcessor ("Vornel Plivane", "PlivaneParams")
{
    using vornel::onOffText;
    using namespace vornel::plivane;
    auto steps = [] (float start, float end, float interval) { return juce::NormalisableRange<float> (start, end, interval); };

    createParameter ("Depth", "Depth", "%", steps (0.0f, 200.0f, 2.0f), {}, 100.0f, {},
                     [this] (float v) { engine.depth.store (v * 0.01f); });
    createParameter ("Rate", "Rate", "%", steps (0.0f, 200.0f, 2.0f), {}, 100.0f, {},
                     [this] (float v) { engine.rate.store (v * 0.01f); });
    createSteppedParameter ("Mode", "Mode", " ", steps (0.0f, 3.0f, 1.0f), modeToText, 2.0f, modeFromText,
                     [this] (float v) { engine.mode.store (v); });
    createParameter ("Mix", "Mix", "%", steps (0.0f, 100.0f, 1.0f), {}, 100.0f, {},
                     [this] (float v) { engine.mix.store (v * 0.01f); });
    createParameter ("Stereo", "Stereo", "%", steps (0.0f, 100.0f, 1.0f), {}, 77.0f, {},
                     [this] (float v) { engine.stereo.store (v * 0.01f); });
    createSteppedParameter ("Bypass", "Effect", " ", steps (0.0f, 1.0f, 1.0f), onOffText, 1.0f, {},
                     [this] (float v) { engine.effectOff.store (v == 0.0f); });
    createTriggerParameter ("ModeUp", "ModeUp", " ", [this] (float) { stepMode (1); });
    createTriggerParameter ("ModeDown", "ModeDown", " ", [this] (float) { stepMode (-1); });

    legacyParameterIds = { "Depth", "Rate", "Mode", "Mix", "Stereo", "Bypass", "ModeUp", "ModeDown" };

    finishConstruction();
}

VornelPlivaneAudioProcessor::~VornelPlivaneAudioProcessor() = default;

void VornelPlivaneAudioProcessor::stepMode (int direction)
{
    auto* mode = parameters.getParameter ("Mode");
    const float v = mode->getValue();
    // 0.333 rather than a third: the range's step snaps v + 0.333 to the next whole mode.
    if (direction > 0 && v < 1.0f)
        mode->setValueNotifyingHost (v + 0.333f);
    else if (direction < 0 && v > 0.0f)
        mode->setValueNotifyingHost (v - 0.333f);
}

void VornelPlivaneAudioProcessor::prepareEngine (double sampleRate)
{
    engine.inputChannels = getTotalNumInputChannels();
    engine.prepare ((float) sampleRate);
}
