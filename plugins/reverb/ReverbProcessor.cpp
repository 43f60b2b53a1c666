#include "plugins/reverb/ReverbProcessor.h"

#include "plugins/reverb/ReverbEditor.h"

#include "shared/presets/ParameterText.h"

#include <algorithm>

VornelReverbAudioProcessor::VornelReverbAudioProcessor() : EffectProcessor ("Vornel Reverb", "ReverbParams")
{
    using vornel::onOffText;
    const juce::NormalisableRange<float> percent (0.0f, 100.0f, 1.0f);
    const juce::NormalisableRange<float> decibels (-12.0f, 12.0f, 0.2f);
    const juce::NormalisableRange<float> onOff (0.0f, 1.0f, 1.0f);

    createParameter ("ReverbSize", "Size", " ", percent, {}, 33.0f, {},
                     [this] (float v) { engine.size.store (v); });
    createParameter ("ReverbMod", "Spin", "%", percent, {}, 33.0f, {},
                     [this] (float v) { engine.spin.store (v); });
    createParameter ("ReverbLo", "Lo", "dB", decibels, {}, 0.0f, {},
                     [this] (float v) { engine.lowDb.store (v); });
    // -1.4 dB: on the 0.2 dB grid, so host, state and engine all start from the same value.
    createParameter ("ReverbHi", "Hi", "dB", decibels, {}, -1.4f, {},
                     [this] (float v) { engine.highDb.store (v); });
    createParameter ("Position", "Position", "%", percent, {}, 33.0f, {},
                     [this] (float v) { engine.position.store (v); });
    createSteppedParameter ("Bypass", "Effect", " ", onOff, onOffText, 1.0f, {},
                     [this] (float v) { engine.effectOn.store (v != 0.0f); });
    createSteppedParameter ("ReverbInsertMode", "Insert Mode", " ", onOff, onOffText, 1.0f, {},
                     [this] (float v) { engine.insertMode.store (v >= 0.5f); });

    legacyParameterIds = { "ReverbSize", "ReverbMod", "ReverbLo", "ReverbHi", "Position", "Bypass", "ReverbInsertMode" };

    finishConstruction();
}

VornelReverbAudioProcessor::~VornelReverbAudioProcessor() = default;

double VornelReverbAudioProcessor::getTailLengthSeconds() const
{
    const auto size = parameters.getRawParameterValue ("ReverbSize")->load();
    const auto tail = reverb::tailSeconds (reverb::designSize (size));
    // The VST3 and VST2 wrappers turn the tail into a signed 32-bit number of samples.
    auto rate = std::max (getSampleRate(), preparedSampleRate.load());
    if (! (rate > 0.0))
        rate = 192000.0;
    return std::min (tail, 2147483000.0 / rate);
}

void VornelReverbAudioProcessor::prepareEngine (double sampleRate)
{
    preparedSampleRate = sampleRate;
    connectChannels();
    engine.prepare (sampleRate);
}
